/*
 * Puts the packets of one RTP stream back in sequence order. Push numbers each packet through
 * ReceptionStats, copies it into a slot and files the slot in held_; ReleaseDue then moves what is
 * due to ready_, from which Pop hands it out. Only slot indices travel between these lists, and a
 * slot returns to free_ when its packet has been read or dropped. Time acts only through Push and
 * Pop, so a reader has to call Pop for an expired gap to be given up.
 */
#include "platform/media/rtp/reorder_buffer.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "platform/media/byte_buffer.h"

namespace media {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// DLSR counts 1/65536 seconds in 32 bits.
constexpr std::int64_t kDlsrUnitsPerSecond = 65536;
// 65536 seconds in nanoseconds. Multiplied by 65536 units it is about 4.3e18, which still fits 64
// signed bits.
constexpr std::int64_t kMaxDlsrNs = (std::int64_t{1} << 32) / kDlsrUnitsPerSecond * kNsPerSecond;

}  // namespace

void StoredRtpPacket::Assign(const RtpPacket& packet) {
  bytes_.clear();
  AppendBytes(bytes_, packet.extension);
  AppendBytes(bytes_, packet.payload);
  view_ = packet;
  // The spans are taken after both appends, since growing the vector may move its bytes. The
  // copied view still points at the caller's memory until they replace its own.
  const std::span<const std::uint8_t> bytes(bytes_);
  view_.extension = bytes.first(packet.extension.size());
  view_.payload = bytes.subspan(packet.extension.size());
}

RtpReorderBuffer::RtpReorderBuffer(std::uint32_t clock_rate, ReorderWindow window)
    : window_(window), stats_(clock_rate) {
  window_.max_held = std::min(window_.max_held, kMaxPackets);
}

void RtpReorderBuffer::Push(const RtpPacket& packet, std::int64_t arrival_ns) {
  // Freed before Store runs, so the new packet can take over this slot.
  if (popped_) Free(*std::exchange(popped_, std::nullopt));
  // Must precede the Update below: it resets the statistics, which makes this packet a First and
  // sets next_ afresh.
  if (ssrc_ != packet.ssrc) StartStream(packet.ssrc);
  const SequenceUpdate update = stats_.Update(packet.sequence, packet.timestamp, arrival_ns);
  switch (update.event) {
    case SequenceEvent::First: next_ = update.extended; break;
    case SequenceEvent::Counted:
      // Already counted in the statistics, though not kept. A number below next_ was released or
      // given up earlier.
      if (update.extended < next_ || IsHeld(update.extended)) return;  // late, or a repeat
      break;
    case SequenceEvent::Jump:
      if (jumped_) Free(*jumped_);
      jumped_ = Store(packet, arrival_ns);
      return;
    case SequenceEvent::Restarted:
      // The old packets go out before next_ and the flag change, so their gaps are judged by the
      // old numbering and the mark is left for the new run.
      ReleaseAll();
      resynchronise_ = true;
      // The number of the packet that jumped: a jump to 5000 confirmed by 5001 restarts release at
      // 5000.
      next_ = update.extended - 1;
      if (jumped_ && slots_[*jumped_].packet.view().sequence == static_cast<std::uint16_t>(packet.sequence - 1)) {
        Hold(next_, *std::exchange(jumped_, std::nullopt));
      }
      if (jumped_) Free(*std::exchange(jumped_, std::nullopt));
      break;
  }
  Hold(update.extended, Store(packet, arrival_ns));
  ReleaseDue(arrival_ns);
}

const OrderedPacket* RtpReorderBuffer::Pop(std::int64_t now_ns) {
  if (popped_) Free(*std::exchange(popped_, std::nullopt));
  // A gap may have expired since the last Push.
  ReleaseDue(now_ns);
  if (ready_.empty()) return nullptr;
  popped_ = ready_.front();
  ready_.pop_front();
  return &slots_[*popped_];
}

std::optional<std::int64_t> RtpReorderBuffer::NextDeadline() const {
  if (held_.empty()) return std::nullopt;
  return OldestArrival() + window_.max_hold_ns;
}

void RtpReorderBuffer::OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::int64_t received_ns) {
  last_sr_ = LastSenderReport{ssrc, ntp_time, received_ns};
}

std::optional<ReportBlock> RtpReorderBuffer::TakeReportBlock(std::int64_t now_ns) {
  if (!ssrc_) return std::nullopt;
  ReportBlock block = stats_.TakeReportBlock();
  block.ssrc = *ssrc_;
  if (last_sr_ && last_sr_->ssrc == *ssrc_) {
    // The middle 32 bits of the NTP time: 0x1111222233334444 gives 0x22223333.
    block.last_sr = static_cast<std::uint32_t>(last_sr_->ntp_time >> 16);
    const std::int64_t delay_ns = std::clamp<std::int64_t>(now_ns - last_sr_->received_ns, 0, kMaxDlsrNs);
    // Half a second gives 32768. A delay at the cap gives exactly 2^32, one too many for the
    // field, hence the minimum.
    block.delay_since_last_sr = static_cast<std::uint32_t>(std::min<std::int64_t>(
        delay_ns * kDlsrUnitsPerSecond / kNsPerSecond, std::numeric_limits<std::uint32_t>::max()));
  }
  return block;
}

void RtpReorderBuffer::StartStream(std::uint32_t ssrc) {
  ReleaseAll();
  // Set after ReleaseAll so that packets of the old SSRC do not take the mark. The very first
  // stream has nothing to resynchronise from.
  resynchronise_ = ssrc_.has_value();
  ssrc_ = ssrc;
  stats_.Reset();
  if (jumped_) Free(*std::exchange(jumped_, std::nullopt));
}

RtpReorderBuffer::Slot RtpReorderBuffer::Store(const RtpPacket& packet, std::int64_t arrival_ns) {
  Slot slot = 0;
  if (free_.empty()) {
    slot = static_cast<Slot>(slots_.size());
    slots_.emplace_back();
    // Neither list ever names more slots than there are, so a new slot is the only time they grow.
    free_.reserve(slots_.size());
    held_.reserve(slots_.size());
  } else {
    slot = free_.back();
    free_.pop_back();
  }
  OrderedPacket& stored = slots_[slot];
  stored.packet.Assign(packet);
  stored.arrival_ns = arrival_ns;
  // A reused slot still carries the marks of its previous packet.
  stored.lost_before = false;
  stored.resynchronised = false;
  return slot;
}

void RtpReorderBuffer::Hold(std::int64_t extended, Slot slot) {
  const auto after = std::upper_bound(held_.begin(), held_.end(), extended,
                                      [](std::int64_t value, const Held& held) { return value < held.extended; });
  held_.insert(after, Held{extended, slot});
}

bool RtpReorderBuffer::IsHeld(std::int64_t extended) const {
  // Only the sequence number is compared, so the slot 0 here is a filler.
  return std::binary_search(held_.begin(), held_.end(), Held{extended, 0},
                            [](const Held& a, const Held& b) { return a.extended < b.extended; });
}

// Releases what follows without a gap, and the packets behind a gap that has outlasted the window.
void RtpReorderBuffer::ReleaseDue(std::int64_t now_ns) {
  while (!held_.empty()) {
    const bool waiting = held_.front().extended != next_;
    // With next_ at 10, packets 11 and 12 wait until 10 arrives, until more than max_held are
    // held, or until the oldest has waited max_hold_ns. Giving up on 10 releases 11 and moves
    // next_ to 12, so 12 follows at once and unmarked.
    if (waiting && held_.size() <= window_.max_held && now_ns - OldestArrival() < window_.max_hold_ns) break;
    ReleaseFirst();
  }
}

void RtpReorderBuffer::ReleaseAll() {
  while (!held_.empty()) ReleaseFirst();
}

void RtpReorderBuffer::ReleaseFirst() {
  const Held first = held_.front();
  held_.erase(held_.begin());
  OrderedPacket& released = slots_[first.slot];
  // Compared before next_ moves on below.
  released.lost_before = first.extended != next_ || resynchronise_;
  released.resynchronised = resynchronise_;
  resynchronise_ = false;
  next_ = first.extended + 1;
  if (ready_.full()) {
    // Nobody is reading: the oldest go, and the reader learns that it missed them.
    const bool resynchronised = slots_[ready_.front()].resynchronised;
    Free(ready_.front());
    ready_.pop_front();
    // The loss mark moves to the packet now read first, as does a resynchronised mark that the
    // dropped one carried; otherwise the reader would miss the restart.
    OrderedPacket& oldest = slots_[ready_.empty() ? first.slot : ready_.front()];
    oldest.lost_before = true;
    oldest.resynchronised |= resynchronised;
  }
  ready_.push_back() = first.slot;
}

std::int64_t RtpReorderBuffer::OldestArrival() const {
  // held_ is sorted by sequence number, not by arrival: if 12 came before 11, the front is not the
  // one that has waited longest. Callers make sure that something is held.
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  for (const Held& held : held_) oldest = std::min(oldest, slots_[held.slot].arrival_ns);
  return oldest;
}

}  // namespace media
