#include "framework/util/retry.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/util/ms_clock.h"
#include "platform/clock.h"

namespace {

using koServerShared::RetryResult;

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::uint64_t kConnectIntervalMs = 300'000;

// The clock starts well away from 0, which the policies read as "no attempt".
class RetryTest : public ::testing::Test {
 protected:
  void AdvanceMs(std::int64_t ms) { clock_.Advance(ms * kNsPerMs); }
  corvane::clock::ManualClock clock_{50'000 * kNsPerMs, 0};
};

TEST_F(RetryTest, BackOffTriesAtOnceThenWaitsFifteenSeconds) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(kConnectIntervalMs);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);

  retry->MarkAttempt();
  EXPECT_EQ(retry->Check(), RetryResult::kWait);
  AdvanceMs(14'999);
  EXPECT_EQ(retry->Check(), RetryResult::kWait);
  AdvanceMs(1);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);

  std::uint64_t first = 0, last = 0, used = 0;
  retry->GetTimes(&first, &last, &used);
  EXPECT_EQ(first, 50'000u);
  EXPECT_EQ(last, 50'000u);
  EXPECT_EQ(used, 15'000u);
}

// Drives the policy like a connection that tries whenever it is told to, and returns the attempt times.
std::vector<std::uint64_t> AttemptTimes(koServerShared::RetryAction& retry, corvane::clock::ManualClock& clock,
                                        std::int64_t span_ms) {
  std::vector<std::uint64_t> times;
  for (std::int64_t ms = 0; ms <= span_ms; ms += 1000) {
    if (retry.Check() == RetryResult::kTryNow) {
      times.push_back(static_cast<std::uint64_t>(ms));
      retry.MarkAttempt();
    }
    clock.Advance(1000 * kNsPerMs);
  }
  return times;
}

// Gap after the attempt made at `at_ms`.
std::uint64_t GapAfter(const std::vector<std::uint64_t>& times, std::uint64_t at_ms) {
  for (std::size_t i = 0; i + 1 < times.size(); ++i) {
    if (times[i] == at_ms) return times[i + 1] - times[i];
  }
  return 0;
}

TEST_F(RetryTest, BackOffRetriesEvery15sThen60sThenAtTheFullInterval) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(kConnectIntervalMs);
  const std::vector<std::uint64_t> times = AttemptTimes(*retry, clock_, std::int64_t{2} * 3'600'000);

  ASSERT_GE(times.size(), 2u);
  EXPECT_EQ(times[0], 0u);
  std::size_t in_first_five_minutes = 0;
  for (std::uint64_t t : times) in_first_five_minutes += t < 300'000 ? 1 : 0;
  EXPECT_EQ(in_first_five_minutes, 20u);  // 0, 15 s, ..., 285 s
  EXPECT_EQ(GapAfter(times, 0), 15'000u);
  EXPECT_EQ(GapAfter(times, 285'000), 60'000u);
  EXPECT_EQ(GapAfter(times, 3'585'000), 300'000u);
  EXPECT_EQ(GapAfter(times, 3'885'000), 300'000u);
  for (std::size_t i = 1; i + 1 < times.size(); ++i) {
    EXPECT_LE(times[i] - times[i - 1], times[i + 1] - times[i]) << "the gaps never shrink";
  }
}

TEST_F(RetryTest, BackOffPhasesCountAcrossTheClockWrap) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(kConnectIntervalMs);
  // First attempt 100 s before the 32-bit millisecond clock wraps.
  AdvanceMs((std::int64_t{1} << 32) - 100'000 - 50'000);
  retry->MarkAttempt();
  AdvanceMs(299'000);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
  std::uint64_t first = 0, last = 0, used = 0;
  retry->GetTimes(&first, &last, &used);
  EXPECT_EQ(used, 15'000u);

  retry->MarkAttempt();
  AdvanceMs(1'000);  // 300 s after the first attempt, on the far side of the wrap
  EXPECT_EQ(retry->Check(), RetryResult::kWait);
  retry->GetTimes(&first, &last, &used);
  EXPECT_EQ(used, 60'000u);
  AdvanceMs(59'000);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
}

TEST_F(RetryTest, IntervalsUnderAMinuteAreNotStretchedAfterFiveMinutes) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(30'000);
  const std::vector<std::uint64_t> times = AttemptTimes(*retry, clock_, 600'000);
  EXPECT_EQ(GapAfter(times, 0), 15'000u);
  EXPECT_EQ(GapAfter(times, 285'000), 30'000u);
  EXPECT_EQ(GapAfter(times, 315'000), 30'000u);
}

TEST_F(RetryTest, ShortIntervalsAreUsedAsTheyAre) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(5'000);
  retry->MarkAttempt();
  AdvanceMs(4'999);
  EXPECT_EQ(retry->Check(), RetryResult::kWait);
  AdvanceMs(1);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
}

TEST_F(RetryTest, RestartStartsANewEpisode) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(kConnectIntervalMs);
  retry->MarkAttempt();
  AdvanceMs(3'600'000);  // well past both short phases
  retry->MarkAttempt();
  AdvanceMs(15'000);
  EXPECT_EQ(retry->Check(), RetryResult::kWait);  // 300 s now apply

  retry->Restart();
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
  retry->MarkAttempt();
  AdvanceMs(15'000);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);  // back to 15 s
}

TEST_F(RetryTest, ClearAttemptsCountsThePhasesFromTheNextAttempt) {
  auto retry = koServerShared::MakeBackOffRetry();
  retry->SetInterval(kConnectIntervalMs);
  retry->MarkAttempt();
  AdvanceMs(3'600'000);
  retry->MarkAttempt();

  retry->ClearAttempts();
  std::uint64_t first = 1, last = 1, used = 0;
  retry->GetTimes(&first, &last, &used);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);

  AdvanceMs(1'000);
  retry->MarkAttempt();
  retry->GetTimes(&first, &last, &used);
  EXPECT_EQ(first, last);
  AdvanceMs(15'000);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
}

TEST_F(RetryTest, PeriodicRetryTriesEachIntervalUntilTheLimit) {
  auto retry = koServerShared::MakePeriodicRetry(1'000, 10'000);
  retry->MarkAttempt();
  AdvanceMs(999);
  EXPECT_EQ(retry->Check(), RetryResult::kWait);
  AdvanceMs(1);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
  retry->MarkAttempt();
  AdvanceMs(8'999);
  EXPECT_EQ(retry->Check(), RetryResult::kTryNow);
  AdvanceMs(1);
  EXPECT_EQ(retry->Check(), RetryResult::kGiveUp);
}

TEST_F(RetryTest, PeriodicRetryWithLimitZeroAlwaysGivesUp) {
  auto retry = koServerShared::MakePeriodicRetry(1'000, 0);
  EXPECT_EQ(retry->Check(), RetryResult::kGiveUp);
  retry->MarkAttempt();
  EXPECT_EQ(retry->Check(), RetryResult::kGiveUp);
  AdvanceMs(5'000);
  EXPECT_EQ(retry->Check(), RetryResult::kGiveUp);
}

TEST_F(RetryTest, BaseCheckOnlyGivesUp) {
  koServerShared::RetryAction retry(1'000, 2'000);
  retry.MarkAttempt();
  AdvanceMs(1'999);
  EXPECT_EQ(retry.Check(), RetryResult::kNothing);
  AdvanceMs(1);
  EXPECT_EQ(retry.Check(), RetryResult::kGiveUp);
}

}  // namespace
