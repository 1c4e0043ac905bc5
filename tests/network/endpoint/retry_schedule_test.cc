#include "network/endpoint/retry_schedule.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ipcam::RetrySchedule;

constexpr std::int64_t kSecond = 1'000'000'000;

// NextDelay at `since_start` seconds after the first attempt and `since_last` after the last one.
std::int64_t Delay(RetrySchedule& schedule, std::int64_t since_start, std::int64_t since_last) {
  const std::int64_t now = 5000 * kSecond;
  return schedule.NextDelay(now, now - since_start * kSecond, now - since_last * kSecond);
}

TEST(RetryScheduleTest, DefaultStepsCapTheFallbackEarlyOn) {
  RetrySchedule schedule([] { return 60u; });
  EXPECT_EQ(schedule.steps(), RetrySchedule::DefaultSteps());
  EXPECT_EQ(schedule.first_setting(), 13);
  EXPECT_EQ(schedule.second_setting(), 60);
  const struct {
    std::int64_t since_start, since_last, delay_seconds;
  } cases[] = {
      {100, 4, 11},                   // first step: 15 s
      {299, 0, 15},                   // still the first step
      {300, 0, 30},                   // second step
      {3299, 29, 1},                  // second step
      {3300, 4, 56},                  // past the steps: the fallback
      {4000, 4, 56},  {4000, 60, 0},  // due
      {4000, 100, 0},                 // overdue
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Delay(schedule, c.since_start, c.since_last), c.delay_seconds * kSecond)
        << c.since_start << " s after the first attempt";
  }
}

TEST(RetryScheduleTest, DefaultStepsNeverLengthenAShortFallback) {
  RetrySchedule schedule([] { return 5u; });
  EXPECT_EQ(Delay(schedule, 100, 1), 4 * kSecond);
  EXPECT_EQ(schedule.NextDelayDefault(10 * kSecond, 0, 8 * kSecond), 3 * kSecond);
}

TEST(RetryScheduleTest, CustomStepsAreRaisedToTheFallbackForGood) {
  RetrySchedule schedule([] { return 20u; }, 1, 2, {{100, 5}, {0, 40}});
  EXPECT_EQ(Delay(schedule, 50, 3), 17 * kSecond) << "5 s raised to 20 s";
  EXPECT_EQ(schedule.steps(), (std::vector<RetrySchedule::Step>{{100, 20}, {0, 40}}));
  EXPECT_EQ(Delay(schedule, 500, 10), 30 * kSecond) << "threshold 0 always qualifies";
}

TEST(RetryScheduleTest, CustomStepsUseAtLeastTenSeconds) {
  RetrySchedule short_fallback([] { return 3u; }, 13, 60, {{100, 1}});
  EXPECT_EQ(Delay(short_fallback, 50, 0), 10 * kSecond);
  EXPECT_EQ(Delay(short_fallback, 500, 4), 6 * kSecond) << "no step left: the base";

  RetrySchedule no_steps([] { return 30u; }, 13, 60, {});
  EXPECT_EQ(Delay(no_steps, 500, 25), 30 * kSecond) << "without steps the time since the last attempt is not deducted";
}

TEST(RetryScheduleTest, AnEmptyFallbackIsAnError) {
  RetrySchedule schedule{RetrySchedule::Fallback()};
  EXPECT_THROW(Delay(schedule, 1, 1), std::bad_function_call);
}

}  // namespace
