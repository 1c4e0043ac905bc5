// Presentation times of one RTP stream: RTP timestamps mapped to wall-clock time.
//
// Once a sender report from the stream's SSRC has arrived, a timestamp maps through the last one: the report
// pairs an NTP time of the sender's clock with an RTP timestamp, so
//     time = report's NTP time + (timestamp - report's timestamp) / clock rate,
// the difference taken modulo 2^32 as a signed number, which carries it across the timestamp's wrap. The
// stream is then "synchronised by RTCP": its times compare with those of the sender's other streams.
// Before that, times run from the arrival of the first packet:
//     time = first arrival + (timestamp - first timestamp) / clock rate,
// with the timestamp extended past each wrap, so they are monotonic as the timestamps are, and near the
// receiver's wall clock. A packet from another SSRC starts that mapping afresh; Reset does so for a stream
// whose sequence restarted (reorder_buffer.h). No clock is read: arrival times are passed in.
#ifndef CORVANE_PLATFORM_MEDIA_RTP_PRESENTATION_CLOCK_H_
#define CORVANE_PLATFORM_MEDIA_RTP_PRESENTATION_CLOCK_H_

#include <cstdint>
#include <optional>

namespace media {

// Seconds and microseconds since 1970-01-01T00:00:00 UTC, as in a timeval.
struct WallTime {
  std::int64_t seconds = 0;
  std::int32_t microseconds = 0;  // 0 to 999999

  static WallTime FromMicroseconds(std::int64_t microseconds);
  std::int64_t ToMicroseconds() const { return seconds * 1'000'000 + microseconds; }
  friend bool operator==(const WallTime&, const WallTime&) = default;
};

// An NTP timestamp (seconds since 1900 and a 32-bit fraction) as microseconds since 1970. Seconds below
// 2^31 are taken to be past the NTP era rollover of 2036 (RFC 4330 section 3).
std::int64_t NtpToUnixMicroseconds(std::uint64_t ntp_time);

class PresentationClock {
 public:
  // clock_rate: the stream's RTP timestamp frequency; 0 maps every packet to its arrival time.
  explicit PresentationClock(std::uint32_t clock_rate) : clock_rate_(clock_rate) {}

  // A sender report of the stream (RTCP). One with a zero NTP time comes from a sender without a wall
  // clock and is ignored.
  void OnSenderReport(std::uint32_t ssrc, std::uint64_t ntp_time, std::uint32_t rtp_timestamp);

  // The presentation time of a packet; arrival_wall_ns (nanoseconds since 1970) anchors the first packet
  // of an SSRC until a sender report arrives.
  WallTime Map(std::uint32_t ssrc, std::uint32_t rtp_timestamp, std::int64_t arrival_wall_ns);

  // Whether the last Map went through a sender report.
  bool synchronized_by_rtcp() const { return synchronized_; }

  // The stream's timestamps start afresh: forget the anchor and the sender report.
  void Reset();

 private:
  struct Report {
    std::uint32_t ssrc;
    std::int64_t unix_us;
    std::uint32_t rtp_timestamp;
  };
  struct Anchor {
    std::uint32_t ssrc;
    std::int64_t unix_us;
    std::int64_t first;  // extended timestamps
    std::int64_t last;
  };

  std::int64_t TicksToMicroseconds(std::int64_t ticks) const;

  std::uint32_t clock_rate_;
  std::optional<Report> report_;
  std::optional<Anchor> anchor_;
  bool synchronized_ = false;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_PRESENTATION_CLOCK_H_
