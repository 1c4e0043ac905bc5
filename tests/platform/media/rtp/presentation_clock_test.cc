/*
 * Checks how PresentationClock maps 32-bit RTP timestamps to wall times. Until a sender report
 * applies, the first packet's arrival is the anchor and timestamps alone move the time; afterwards
 * the report's pair of NTP time and timestamp is the anchor. The clock carries this state from
 * call to call, so the order of OnSenderReport and Map matters in each test. Arrivals are passed
 * in as numbers, and a 0 there shows that the arrival is not used.
 */
#include "platform/media/rtp/presentation_clock.h"

#include <gtest/gtest.h>

namespace media {
namespace {

constexpr std::uint32_t kClockRate = 90000;
constexpr std::uint32_t kSsrcA = 0xaaaa;
constexpr std::uint32_t kSsrcB = 0xbbbb;
constexpr std::int64_t kNtpToUnix = 2'208'988'800;
constexpr std::int64_t kUs = 1'000'000;
constexpr std::int64_t kStart = 1'700'000'000;  // seconds since 1970

// The upper 32 bits are seconds since 1900, the lower ones fractions of 1/2^32 s, so 0x8000'0000
// is half a second.
std::uint64_t Ntp(std::int64_t unix_seconds, std::uint32_t fraction = 0) {
  return static_cast<std::uint64_t>(unix_seconds + kNtpToUnix) << 32 | fraction;
}
// Arrivals are in nanoseconds, while the expected times from At hold seconds and microseconds.
std::int64_t WallNs(std::int64_t seconds, std::int64_t microseconds) { return (seconds * kUs + microseconds) * 1000; }
WallTime At(std::int64_t seconds, std::int32_t microseconds) { return {seconds, microseconds}; }

TEST(PresentationClock, NtpTimes) {
  struct Case {
    const char* name;
    std::uint64_t ntp;
    std::int64_t unix_us;
  };
  // The top bit of the seconds selects the era: set, they count from 1900; clear, 2^32 is added.
  // So 0x8000'0000 falls in 1968 and 1 falls in 2036.
  const Case cases[] = {
      {"the Unix epoch", Ntp(0), 0},
      {"half a second", Ntp(0, 0x8000'0000u), 500'000},
      {"a recent second", Ntp(kStart, 0x4000'0000u), kStart * kUs + 250'000},
      {"the last second of era 0", 0xffff'ffffull << 32, (0xffff'ffffll - kNtpToUnix) * kUs},
      {"era 1 begins in 2036", 1ull << 32, (0x1'0000'0001ll - kNtpToUnix) * kUs},
      {"1968 is still era 0", 0x8000'0000ull << 32, (0x8000'0000ll - kNtpToUnix) * kUs},
  };
  for (const Case& c : cases) EXPECT_EQ(NtpToUnixMicroseconds(c.ntp), c.unix_us) << c.name;
}

TEST(PresentationClock, BeforeAReportTimesRunFromTheFirstArrival) {
  PresentationClock clock(kClockRate);
  EXPECT_EQ(clock.Map(kSsrcA, 1000, WallNs(kStart, 250'000)), At(kStart, 250'000));
  EXPECT_FALSE(clock.synchronized_by_rtcp());
  // Later arrivals do not move the times: the timestamps do.
  EXPECT_EQ(clock.Map(kSsrcA, 1000 + 90000, WallNs(kStart + 7, 0)), At(kStart + 1, 250'000));
  EXPECT_EQ(clock.Map(kSsrcA, 1000 + 45000, WallNs(kStart + 7, 0)), At(kStart, 750'000));  // reordered frame
  // Nine ticks at 90 kHz are 100 microseconds, so a timestamp before the first one maps to 250'000
  // - 100.
  EXPECT_EQ(clock.Map(kSsrcA, 1000 - 9, 0), At(kStart, 249'900));
}

TEST(PresentationClock, BeforeAReportTimesCrossTimestampWraps) {
  PresentationClock clock(kClockRate);
  // Lies 45'000 ticks before the wrap, so adding 90'000 ends at timestamp 45'000.
  const std::uint32_t first = 0xffff'ffffu - 44'999;
  clock.Map(kSsrcA, first, WallNs(kStart, 0));
  EXPECT_EQ(clock.Map(kSsrcA, first + 90000, 0), At(kStart + 1, 0));  // just past the wrap
  // Months of a stream: 40 steps of 2^30 ticks cross the wrap ten times.
  std::uint32_t timestamp = first;
  WallTime previous = At(kStart, 0);
  for (int step = 1; step <= 40; ++step) {
    // A step of 2^30 is below half the 32-bit range, so it reads as forward from the previous
    // timestamp. Measured from the first one, later steps would be ambiguous.
    timestamp += 1u << 30;
    const WallTime time = clock.Map(kSsrcA, timestamp, 0);
    EXPECT_GT(time.ToMicroseconds(), previous.ToMicroseconds()) << step;
    previous = time;
  }
  // Multiplying before dividing keeps the microseconds; the product is about 4.3e16 and fits in 64
  // bits.
  EXPECT_EQ(previous.ToMicroseconds(), kStart * kUs + 40 * (std::int64_t{1} << 30) * kUs / kClockRate);
}

TEST(PresentationClock, AReportMapsThroughTheSendersClock) {
  PresentationClock clock(kClockRate);
  clock.Map(kSsrcA, 100, WallNs(kStart + 3, 0));
  // The anchor moves from the arrival at kStart + 3 to the report's kStart + 0.5 s, so times may
  // step back here. The 9000 ticks below then add 0.1 s.
  clock.OnSenderReport(kSsrcA, Ntp(kStart, 0x8000'0000u), 5000);
  EXPECT_EQ(clock.Map(kSsrcA, 5000 + 9000, 0), At(kStart, 600'000));
  EXPECT_TRUE(clock.synchronized_by_rtcp());
  EXPECT_EQ(clock.Map(kSsrcA, 5000 - 90000, 0), At(kStart - 1, 500'000));  // before the report
}

TEST(PresentationClock, AReportMapsAcrossTheTimestampWrap) {
  struct Case {
    const char* name;
    std::uint32_t report_timestamp;
    std::uint32_t timestamp;
    WallTime time;
  };
  // 0x2000 ticks are 91022.2 microseconds.
  const Case cases[] = {
      {"after the wrap", 0xffff'f000u, 0x0000'1000u, At(kStart, 591'022)},
      {"before the wrap", 0x0000'1000u, 0xffff'f000u, At(kStart, 408'978)},
      {"both after it", 0x0000'1000u, 0x0000'3000u, At(kStart, 591'022)},
  };
  for (const Case& c : cases) {
    PresentationClock clock(kClockRate);
    clock.OnSenderReport(kSsrcA, Ntp(kStart, 0x8000'0000u), c.report_timestamp);
    EXPECT_EQ(clock.Map(kSsrcA, c.timestamp, 0), c.time) << c.name;
  }
}

TEST(PresentationClock, IgnoresReportsOfOtherSourcesAndWithoutAClock) {
  PresentationClock clock(kClockRate);
  clock.OnSenderReport(kSsrcB, Ntp(kStart - 100), 0);
  clock.OnSenderReport(kSsrcA, 0, 0);  // a sender without a wall clock
  EXPECT_EQ(clock.Map(kSsrcA, 0, WallNs(kStart, 0)), At(kStart, 0));
  EXPECT_FALSE(clock.synchronized_by_rtcp());
}

TEST(PresentationClock, ANewSourceOrAResetStartsAfresh) {
  PresentationClock clock(kClockRate);
  clock.OnSenderReport(kSsrcA, Ntp(kStart - 100), 0);
  clock.Map(kSsrcA, 0, WallNs(kStart, 0));
  EXPECT_TRUE(clock.synchronized_by_rtcp());

  // A new SSRC drops the old source's report, since its timestamps have no relation to the new
  // ones.
  EXPECT_EQ(clock.Map(kSsrcB, 777, WallNs(kStart + 5, 0)), At(kStart + 5, 0));
  EXPECT_FALSE(clock.synchronized_by_rtcp());
  clock.OnSenderReport(kSsrcB, Ntp(kStart - 200), 777);
  EXPECT_EQ(clock.Map(kSsrcB, 777, 0), At(kStart - 200, 0));
  EXPECT_TRUE(clock.synchronized_by_rtcp());

  clock.Reset();
  // The SSRC and timestamp are those of the last report, yet the arrival counts again: Reset
  // forgets the report too.
  EXPECT_EQ(clock.Map(kSsrcB, 777, WallNs(kStart + 9, 0)), At(kStart + 9, 0));
  EXPECT_FALSE(clock.synchronized_by_rtcp());
}

TEST(PresentationClock, WithoutAClockRateTimesAreArrivals) {
  PresentationClock clock(0);
  clock.OnSenderReport(kSsrcA, Ntp(kStart - 100), 0);
  // Without a rate, ticks cannot become seconds, so even a valid report is not applied; below,
  // 90000 more ticks change nothing and the arrival decides.
  EXPECT_EQ(clock.Map(kSsrcA, 0, WallNs(kStart, 1)), At(kStart, 1));
  EXPECT_EQ(clock.Map(kSsrcA, 90000, WallNs(kStart, 2)), At(kStart, 2));
  EXPECT_FALSE(clock.synchronized_by_rtcp());
}

}  // namespace
}  // namespace media
