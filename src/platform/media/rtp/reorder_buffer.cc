#include "platform/media/rtp/reorder_buffer.h"

#include <algorithm>
#include <limits>

namespace media {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// DLSR counts 1/65536 seconds in 32 bits.
constexpr std::int64_t kDlsrUnitsPerSecond = 65536;
constexpr std::int64_t kMaxDlsrNs = (std::int64_t{1} << 32) / kDlsrUnitsPerSecond * kNsPerSecond;

}  // namespace

StoredRtpPacket::StoredRtpPacket(const RtpPacket& packet) : view_(packet) {
  bytes_.reserve(packet.extension.size() + packet.payload.size());
  bytes_.insert(bytes_.end(), packet.extension.begin(), packet.extension.end());
  bytes_.insert(bytes_.end(), packet.payload.begin(), packet.payload.end());
  const std::span<const std::uint8_t> bytes(bytes_);
  view_.extension = bytes.first(packet.extension.size());
  view_.payload = bytes.subspan(packet.extension.size());
}

RtpReorderBuffer::RtpReorderBuffer(std::uint32_t clock_rate, ReorderWindow window)
    : window_(window), stats_(clock_rate) {
  window_.max_held = std::min(window_.max_held, kMaxPackets);
}

void RtpReorderBuffer::Push(const RtpPacket& packet, std::int64_t arrival_ns) {
  if (ssrc_ != packet.ssrc) StartStream(packet.ssrc);
  const SequenceUpdate update = stats_.Update(packet.sequence, packet.timestamp, arrival_ns);
  switch (update.event) {
    case SequenceEvent::First: next_ = update.extended; break;
    case SequenceEvent::Counted:
      if (update.extended < next_ || held_.contains(update.extended)) return;  // late, or a repeat
      break;
    case SequenceEvent::Jump: jumped_.emplace(Held{StoredRtpPacket(packet), arrival_ns}); return;
    case SequenceEvent::Restarted:
      ReleaseAll();
      resynchronise_ = true;
      next_ = update.extended - 1;
      if (jumped_ && jumped_->packet.view().sequence == static_cast<std::uint16_t>(packet.sequence - 1)) {
        Hold(next_, std::move(*jumped_));
      }
      jumped_.reset();
      break;
  }
  Hold(update.extended, Held{StoredRtpPacket(packet), arrival_ns});
  ReleaseDue(arrival_ns);
}

std::optional<OrderedPacket> RtpReorderBuffer::Pop(std::int64_t now_ns) {
  ReleaseDue(now_ns);
  if (ready_.empty()) return std::nullopt;
  std::optional<OrderedPacket> packet(std::move(ready_.front()));
  ready_.pop_front();
  return packet;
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
    block.last_sr = static_cast<std::uint32_t>(last_sr_->ntp_time >> 16);
    const std::int64_t delay_ns = std::clamp<std::int64_t>(now_ns - last_sr_->received_ns, 0, kMaxDlsrNs);
    block.delay_since_last_sr = static_cast<std::uint32_t>(std::min<std::int64_t>(
        delay_ns * kDlsrUnitsPerSecond / kNsPerSecond, std::numeric_limits<std::uint32_t>::max()));
  }
  return block;
}

void RtpReorderBuffer::StartStream(std::uint32_t ssrc) {
  ReleaseAll();
  resynchronise_ = ssrc_.has_value();
  ssrc_ = ssrc;
  stats_.Reset();
  jumped_.reset();
}

void RtpReorderBuffer::Hold(std::int64_t extended, Held held) { held_.emplace(extended, std::move(held)); }

// Releases what follows without a gap, and the packets behind a gap that has outlasted the window.
void RtpReorderBuffer::ReleaseDue(std::int64_t now_ns) {
  while (!held_.empty()) {
    const auto first = held_.begin();
    const bool waiting = first->first != next_;
    if (waiting && held_.size() <= window_.max_held && now_ns - OldestArrival() < window_.max_hold_ns) break;
    Release(first);
  }
}

void RtpReorderBuffer::ReleaseAll() {
  while (!held_.empty()) Release(held_.begin());
}

void RtpReorderBuffer::Release(std::map<std::int64_t, Held>::iterator entry) {
  const bool lost_before = entry->first != next_ || resynchronise_;
  ready_.push_back(
      OrderedPacket{std::move(entry->second.packet), entry->second.arrival_ns, lost_before, resynchronise_});
  resynchronise_ = false;
  next_ = entry->first + 1;
  held_.erase(entry);
  if (ready_.size() > kMaxPackets) {
    // Nobody is reading: the oldest go, and the reader learns that it missed them.
    const bool resynchronised = ready_.front().resynchronised;
    ready_.pop_front();
    ready_.front().lost_before = true;
    ready_.front().resynchronised |= resynchronised;
  }
}

std::int64_t RtpReorderBuffer::OldestArrival() const {
  std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
  for (const auto& entry : held_) oldest = std::min(oldest, entry.second.arrival_ns);
  return oldest;
}

}  // namespace media
