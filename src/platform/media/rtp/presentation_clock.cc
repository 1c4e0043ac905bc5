/*
 * Turns RTP timestamps into wall-clock times by two routes that share one tick conversion.
 * OnSenderReport keeps the latest usable report, and Map measures from it when the SSRC matches;
 * otherwise Map measures from an anchor it sets itself on the first packet of an SSRC. Map moves
 * the anchor on by either route, so the count of wraps stays current while reports are in use.
 */
#include "platform/media/rtp/presentation_clock.h"

namespace media {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;  // 1900-01-01 to 1970-01-01
constexpr std::int64_t kNtpEra = std::int64_t{1} << 32;

// a / b rounded down, for b > 0.
std::int64_t FloorDivide(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

WallTime WallTime::FromMicroseconds(std::int64_t microseconds) {
  // Rounding down keeps the microseconds from 0 to 999999 before 1970 too: -1 gives second -1 and
  // 999999.
  const std::int64_t seconds = FloorDivide(microseconds, kMicrosPerSecond);
  return {seconds, static_cast<std::int32_t>(microseconds - seconds * kMicrosPerSecond)};
}

std::int64_t NtpToUnixMicroseconds(std::uint64_t ntp_time) {
  std::int64_t seconds = static_cast<std::int64_t>(ntp_time >> 32);
  // Second 0 of the new era becomes 2^32, which is 2085978496 in Unix seconds.
  if (seconds < kNtpEra / 2) seconds += kNtpEra;
  const std::uint64_t fraction = ntp_time & 0xFFFFFFFFu;
  return (seconds - kNtpToUnixSeconds) * kMicrosPerSecond +
         static_cast<std::int64_t>((fraction * kMicrosPerSecond) >> 32);
}

void PresentationClock::OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_timestamp) {
  if (ntp_time == 0) return;
  report_ = Report{ssrc, NtpToUnixMicroseconds(ntp_time), rtp_timestamp};
}

WallTime PresentationClock::Map(std::uint32_t ssrc, std::uint32_t rtp_timestamp, std::int64_t arrival_wall_ns) {
  if (!anchor_ || anchor_->ssrc != ssrc) {
    anchor_ = Anchor{ssrc, FloorDivide(arrival_wall_ns, 1000), rtp_timestamp, rtp_timestamp};
  }
  // The signed difference carries over a wrap: after 0xFFFFFFF0, timestamp 0x10 counts as 32 ticks
  // on. A late timestamp steps back the same way.
  const std::int64_t extended =
      anchor_->last + static_cast<std::int32_t>(rtp_timestamp - static_cast<std::uint32_t>(anchor_->last));
  anchor_->last = extended;

  synchronized_ = clock_rate_ != 0 && report_ && report_->ssrc == ssrc;
  if (synchronized_) {
    const auto since_report = static_cast<std::int32_t>(rtp_timestamp - report_->rtp_timestamp);
    return WallTime::FromMicroseconds(report_->unix_us + TicksToMicroseconds(since_report));
  }
  if (clock_rate_ == 0) return WallTime::FromMicroseconds(FloorDivide(arrival_wall_ns, 1000));
  return WallTime::FromMicroseconds(anchor_->unix_us + TicksToMicroseconds(extended - anchor_->first));
}

void PresentationClock::Reset() {
  report_.reset();
  anchor_.reset();
  synchronized_ = false;
}

// Split so that months of 90 kHz ticks cannot overflow on their way to microseconds.
std::int64_t PresentationClock::TicksToMicroseconds(std::int64_t ticks) const {
  // The rate must not be 0, which Map checks first. At 90000, 135000 ticks give 1000000 + 500000
  // microseconds.
  const std::int64_t rate = clock_rate_;
  return ticks / rate * kMicrosPerSecond + ticks % rate * kMicrosPerSecond / rate;
}

}  // namespace media
