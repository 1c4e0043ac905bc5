#include "platform/media/rtp/reception_stats.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace media {
namespace {

constexpr std::int64_t kSequenceModulus = 65536;
constexpr std::uint32_t kNoBadSequence = kSequenceModulus + 1;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The cumulative-lost field is 24 bits, signed.
constexpr std::int64_t kMaxCumulativeLost = 0x7FFFFF;
constexpr std::int64_t kMinCumulativeLost = -0x800000;

// An arrival time in RTP timestamp units, modulo 2^32 like the timestamps it is compared with.
std::uint32_t ToTimestampUnits(std::int64_t ns, std::uint32_t clock_rate) {
  const std::int64_t seconds = ns / kNsPerSecond;
  const std::int64_t rest = ns % kNsPerSecond;
  return static_cast<std::uint32_t>(seconds * clock_rate + rest * clock_rate / kNsPerSecond);
}

}  // namespace

SequenceUpdate ReceptionStats::Update(std::uint16_t sequence, std::uint32_t rtp_timestamp, std::int64_t arrival_ns) {
  if (!started_) {
    Start(sequence);
    Count(rtp_timestamp, arrival_ns);
    return {SequenceEvent::First, base_seq_};
  }
  const std::uint16_t delta = sequence - max_seq_;
  if (delta >= kMaxDropout && delta <= kSequenceModulus - kMaxMisorder) {
    if (sequence != bad_seq_) {
      bad_seq_ = (sequence + 1) % kSequenceModulus;
      return {SequenceEvent::Jump, 0};
    }
    // Two packets in a row after the jump: the source restarted. Counting starts again at the first of
    // them, which the caller kept.
    const auto jumped_to = static_cast<std::uint16_t>(sequence - 1);
    Start(jumped_to);
    ++received_;
    has_transit_ = false;
    const std::int64_t extended = Advance(sequence);
    Count(rtp_timestamp, arrival_ns);
    return {SequenceEvent::Restarted, extended};
  }
  const std::int64_t extended = Advance(sequence);
  Count(rtp_timestamp, arrival_ns);
  return {SequenceEvent::Counted, extended};
}

// Gives the extended number of a sequence number within reach of the highest, and moves the highest on.
std::int64_t ReceptionStats::Advance(std::uint16_t sequence) {
  const std::uint16_t delta = sequence - max_seq_;
  if (delta < kMaxDropout) {
    if (sequence < max_seq_) cycles_ += kSequenceModulus;
    max_seq_ = sequence;
    return cycles_ + sequence;
  }
  // Late or repeated; above the highest means it came before the last wrap.
  return cycles_ + sequence - (sequence > max_seq_ ? kSequenceModulus : 0);
}

void ReceptionStats::Start(std::uint16_t sequence) {
  started_ = true;
  base_seq_ = sequence;
  max_seq_ = sequence;
  bad_seq_ = kNoBadSequence;
  cycles_ = 0;
  received_ = 0;
  expected_prior_ = 0;
  received_prior_ = 0;
}

void ReceptionStats::Count(std::uint32_t rtp_timestamp, std::int64_t arrival_ns) {
  ++received_;
  if (clock_rate_ == 0) return;
  const std::uint32_t transit = ToTimestampUnits(arrival_ns, clock_rate_) - rtp_timestamp;
  if (has_transit_) {
    const std::int64_t difference = std::abs(static_cast<std::int64_t>(static_cast<std::int32_t>(transit - transit_)));
    jitter_q4_ += difference - ((jitter_q4_ + 8) >> 4);
  }
  has_transit_ = true;
  transit_ = transit;
}

std::uint32_t ReceptionStats::jitter() const {
  return static_cast<std::uint32_t>(std::min<std::int64_t>(jitter_q4_ >> 4, std::numeric_limits<std::uint32_t>::max()));
}

ReportBlock ReceptionStats::TakeReportBlock() {
  const std::int64_t expected_interval = expected() - expected_prior_;
  const std::int64_t received_interval = received_ - received_prior_;
  const std::int64_t lost_interval = expected_interval - received_interval;
  expected_prior_ = expected();
  received_prior_ = received_;

  ReportBlock block;
  // Below 256/256: expected grows only with a packet received.
  if (expected_interval > 0 && lost_interval > 0) {
    block.fraction_lost = static_cast<std::uint8_t>((lost_interval << 8) / expected_interval);
  }
  block.cumulative_lost =
      static_cast<std::int32_t>(std::clamp(cumulative_lost(), kMinCumulativeLost, kMaxCumulativeLost));
  block.extended_highest_sequence = extended_highest_sequence();
  block.jitter = jitter();
  return block;
}

}  // namespace media
