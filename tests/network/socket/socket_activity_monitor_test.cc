#include "network/socket/socket_activity_monitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;

class ActivityMonitorTest : public ::testing::Test {
 protected:
  explicit ActivityMonitorTest(std::int64_t start = 1'000'000 * kSecond) : clock_(start, 0) {
    monitor_.SetName("Media");
    monitor_.Reset();
  }

  corvane::clock::ManualClock clock_;
  SocketActivityMonitor monitor_;
};

TEST_F(ActivityMonitorTest, SilenceAfterAnOpenIsInactivityWithNoData) {
  monitor_.SetVerbose(true);
  monitor_.BeginAttempt();
  EXPECT_TRUE(monitor_.IsActive(10));
  clock_.Advance(9999 * kMs);
  EXPECT_TRUE(monitor_.IsActive(10));
  clock_.Advance(1 * kMs);
  CaptureStdout();
  EXPECT_FALSE(monitor_.IsActive(10));
  EXPECT_EQ(GetCapturedStdout(), "Socket[Media] has detected INACTIVITY after 10 S (no data transferred)\n");
}

TEST_F(ActivityMonitorTest, DataMovesTheInactivityClock) {
  monitor_.SetVerbose(true);
  monitor_.BeginAttempt();
  clock_.Advance(8 * kSecond);
  monitor_.MarkData();
  clock_.Advance(9 * kSecond);
  EXPECT_TRUE(monitor_.IsActive(10)) << "measured from the last frame, not the open";
  clock_.Advance(1 * kSecond);
  CaptureStdout();
  EXPECT_FALSE(monitor_.IsActive(10));
  EXPECT_EQ(GetCapturedStdout(), "Socket[Media] has detected INACTIVITY after 10 S \n");

  monitor_.BeginAttempt();  // a new attempt forgets the last frame's time, not that data was seen
  EXPECT_TRUE(monitor_.data_seen());
  EXPECT_TRUE(monitor_.IsActive(10));
}

TEST_F(ActivityMonitorTest, QuietUnlessVerbose) {
  monitor_.BeginAttempt();
  clock_.Advance(60 * kSecond);
  CaptureStdout();
  EXPECT_FALSE(monitor_.IsActive(10));
  monitor_.IsRetryReady(300);
  monitor_.OnClose();
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(ActivityMonitorTest, BeginAttemptCountsSecondsFromTheFirstAttempt) {
  EXPECT_EQ(monitor_.BeginAttempt(), "Socket[Media] Attempting open at 0");
  clock_.Advance(42 * kSecond + 999 * kMs);
  EXPECT_EQ(monitor_.BeginAttempt(), "Socket[Media] Attempting open at 42");
  monitor_.Reset();
  clock_.Advance(5 * kSecond);
  EXPECT_EQ(monitor_.BeginAttempt(), "Socket[Media] Attempting open at 0");
}

TEST_F(ActivityMonitorTest, RetryBacksOffFrom15To60ToTheFullInterval) {
  monitor_.SetVerbose(true);
  CaptureStdout();
  EXPECT_TRUE(monitor_.IsRetryReady(300));
  EXPECT_EQ(GetCapturedStdout(), "Socket[Media] retry = READY - FIRST ATTEMPT\n");
  monitor_.SetVerbose(false);

  // Attempts as the RTSP input makes them: whenever the policy says so, none of them delivering data.
  const struct {
    std::int64_t at_seconds;  // since the first attempt
    std::int64_t interval_seconds;
  } phases[] = {{0, 15}, {270, 15}, {300, 60}, {3500, 60}, {3600, 300}, {7200, 300}};
  std::int64_t now = 0;
  for (const auto& phase : phases) {
    SCOPED_TRACE(phase.at_seconds);
    clock_.Advance((phase.at_seconds - now) * kSecond);
    now = phase.at_seconds;
    monitor_.BeginAttempt();
    clock_.Advance(phase.interval_seconds * kSecond - 1 * kMs);
    EXPECT_FALSE(monitor_.IsRetryReady(300));
    clock_.Advance(1 * kMs);
    EXPECT_TRUE(monitor_.IsRetryReady(300));
    now += phase.interval_seconds;
  }
}

TEST_F(ActivityMonitorTest, RetryWaitsFifteenSecondsForAnyLongerInterval) {
  for (std::uint64_t max_seconds : {15u, 16u, 60u, 300u, 3600u}) {
    SCOPED_TRACE(max_seconds);
    monitor_.Reset();
    EXPECT_TRUE(monitor_.IsRetryReady(max_seconds));
    monitor_.BeginAttempt();
    clock_.Advance(14 * kSecond);
    EXPECT_FALSE(monitor_.IsRetryReady(max_seconds));
    clock_.Advance(1 * kSecond);
    EXPECT_TRUE(monitor_.IsRetryReady(max_seconds));
  }
}

TEST_F(ActivityMonitorTest, VerboseRetryLineReportsTheSchedule) {
  monitor_.BeginAttempt();
  clock_.Advance(7 * kSecond);
  monitor_.BeginAttempt();
  clock_.Advance(4 * kSecond + 500 * kMs);
  monitor_.SetVerbose(true);
  CaptureStdout();
  EXPECT_FALSE(monitor_.IsRetryReady(300));
  EXPECT_EQ(GetCapturedStdout(), "Socket[Media] retry = NOT YET, time is 4 of 15, Started 11 ago, Max = 300\n");
}

TEST_F(ActivityMonitorTest, CloseAfterDataStartsAFreshScheduleAndAQuietCloseIsToldOnce) {
  monitor_.BeginAttempt();
  monitor_.MarkData();
  monitor_.OnClose();
  EXPECT_FALSE(monitor_.data_seen());
  EXPECT_TRUE(monitor_.IsRetryReady(300)) << "a connection that carried data may reopen at once";

  monitor_.SetVerbose(true);
  monitor_.BeginAttempt();
  CaptureStdout();
  monitor_.OnClose();
  monitor_.OnClose();
  EXPECT_EQ(GetCapturedStdout(), "Socket[Media] CLOSING with NO DATA TRANSFER\n");
  monitor_.SetVerbose(false);
  EXPECT_FALSE(monitor_.IsRetryReady(300)) << "a close without data keeps the back-off";

  monitor_.MarkData();
  monitor_.ClearData();
  EXPECT_FALSE(monitor_.data_seen());
}

// The millisecond clock wraps every 2^32 ms; the tests must hold across it.
class ActivityMonitorWrapTest : public ActivityMonitorTest {
 protected:
  ActivityMonitorWrapTest() : ActivityMonitorTest((std::int64_t{1} << 32) * kMs - 5 * kSecond) {}
};

TEST_F(ActivityMonitorWrapTest, InactivityAndRetryHoldAcrossTheWrap) {
  monitor_.BeginAttempt();
  clock_.Advance(9 * kSecond);
  EXPECT_TRUE(monitor_.IsActive(10));
  EXPECT_FALSE(monitor_.IsRetryReady(300));
  clock_.Advance(1 * kSecond);
  EXPECT_FALSE(monitor_.IsActive(10));
  clock_.Advance(5 * kSecond);
  EXPECT_TRUE(monitor_.IsRetryReady(300));
  EXPECT_EQ(monitor_.BeginAttempt(), "Socket[Media] Attempting open at 15");
}

}  // namespace
