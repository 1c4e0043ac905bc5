#include "framework/util/ms_clock.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kWrapMs = std::int64_t{1} << 32;

TEST(MsClock, CountsWholeMillisecondsOfTheMonotonicClock) {
  corvane::clock::ManualClock clock(1'234'567'890, 0);
  EXPECT_EQ(NowMs(), 1234u);
  clock.Advance(999'999);
  EXPECT_EQ(NowMs(), 1235u);
}

TEST(MsClock, WrapsAfter32Bits) {
  corvane::clock::ManualClock clock((kWrapMs + 5) * kNsPerMs, 0);
  EXPECT_EQ(NowMs(), 5u);
}

TEST(MsClock, HasElapsedHoldsAcrossTheWrap) {
  corvane::clock::ManualClock clock((kWrapMs - 256) * kNsPerMs, 0);
  const std::uint32_t start = NowMs();
  EXPECT_EQ(start, 0xFFFFFF00u);
  EXPECT_FALSE(HasElapsed(start, 512));

  clock.Advance(511 * kNsPerMs);
  EXPECT_EQ(NowMs(), 255u);
  EXPECT_FALSE(HasElapsed(start, 512));

  clock.Advance(kNsPerMs);
  EXPECT_EQ(NowMs(), 256u);
  EXPECT_TRUE(HasElapsed(start, 512));
}

TEST(MsClock, HasElapsedWithLimitZeroIsAlwaysTrue) {
  corvane::clock::ManualClock clock(7 * kNsPerMs, 0);
  EXPECT_TRUE(HasElapsed(NowMs(), 0));
}

TEST(MsClock, ElapsedAndResetReturnsTheIntervalAndRestarts) {
  corvane::clock::ManualClock clock((kWrapMs - 10) * kNsPerMs, 0);
  std::uint32_t mark = NowMs();
  clock.Advance(25 * kNsPerMs);
  EXPECT_EQ(ElapsedAndReset(mark), 25);
  EXPECT_EQ(mark, 15u);
  clock.Advance(3 * kNsPerMs);
  EXPECT_EQ(ElapsedAndReset(mark), 3);
}

}  // namespace
