#include "platform/media/env/task_scheduler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/select/select_sets.h"

namespace {

using corvane::clock::ManualClock;

constexpr std::int64_t kMs = 1'000'000;  // nanoseconds
constexpr std::int64_t kMsInUs = 1000;

// A descriptor number above what a plain fd_set holds. Handlers are keyed by number, so the logic tests need
// no open descriptor behind it.
constexpr int kHighFd = 1500;

class TaskSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (corvane::SelectSetCapacity() <= kHighFd) GTEST_SKIP() << "descriptor limit too low";
  }

  // Marks descriptors as select would report them and runs perform.
  void PerformWithReady(const std::vector<int>& readable, const std::vector<int>& writable = {}) {
    sets_.Clear(corvane::SelectSetCapacity() - 1);
    for (int fd : readable) corvane::FdAdd(fd, sets_.read());
    for (int fd : writable) corvane::FdAdd(fd, sets_.write());
    scheduler_->perform(sets_.read(), sets_.write(), sets_.except());
  }

  std::unique_ptr<FdSetTaskScheduler> scheduler_{FdSetTaskScheduler::createNew()};
  corvane::SelectSets sets_;
  std::vector<std::string> calls_;
};

TEST_F(TaskSchedulerTest, FdsetAddsEveryWatchedSocketToItsSets) {
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable, [](int) {});
  scheduler_->setSocketHandler(kHighFd, FdSetTaskScheduler::kReadable | FdSetTaskScheduler::kWritable, [](int) {});
  scheduler_->setSocketHandler(7, FdSetTaskScheduler::kException, [](int) {});
  scheduler_->setSocketHandler(9, FdSetTaskScheduler::kReadable, [](int) {});
  scheduler_->disableSocketHandler(9);

  sets_.Clear(corvane::SelectSetCapacity() - 1);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), kHighFd);
  EXPECT_TRUE(corvane::FdIsSet(5, sets_.read()));
  EXPECT_FALSE(corvane::FdIsSet(5, sets_.write()));
  EXPECT_TRUE(corvane::FdIsSet(kHighFd, sets_.read()));
  EXPECT_TRUE(corvane::FdIsSet(kHighFd, sets_.write()));
  EXPECT_TRUE(corvane::FdIsSet(7, sets_.except()));
  EXPECT_FALSE(corvane::FdIsSet(7, sets_.read()));
  EXPECT_FALSE(corvane::FdIsSet(9, sets_.read()));

  scheduler_->disableSocketHandler(5);
  scheduler_->disableSocketHandler(7);
  scheduler_->disableSocketHandler(kHighFd);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), -1);
}

TEST_F(TaskSchedulerTest, RunsTheHandlersOfReadySocketsWithTheirConditions) {
  const auto record = [this](const std::string& name) {
    return [this, name](int conditions) { calls_.push_back(name + " " + std::to_string(conditions)); };
  };
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable, record("a"));
  scheduler_->setSocketHandler(6, FdSetTaskScheduler::kReadable, record("idle"));
  scheduler_->setSocketHandler(kHighFd, FdSetTaskScheduler::kReadable | FdSetTaskScheduler::kWritable, record("high"));
  scheduler_->setSocketHandler(8, FdSetTaskScheduler::kWritable, record("w"));

  // 8 is reported readable, which it was not watched for; 42 has no handler.
  PerformWithReady({5, kHighFd, 8, 42}, {kHighFd, 8});
  EXPECT_EQ(calls_, (std::vector<std::string>{"a 1", "w 2", "high 3"}));
}

TEST_F(TaskSchedulerTest, HandlersMayChangeHandlersWhilePerformRuns) {
  const auto record = [this](const std::string& name) { return [this, name](int) { calls_.push_back(name); }; };
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable, [this, record](int) {
    calls_.push_back("a");
    scheduler_->disableSocketHandler(6);                                           // a later one, ready too
    scheduler_->setSocketHandler(8, FdSetTaskScheduler::kWritable, record("d"));   // now waits for writing only
    scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable, record("a2"));  // itself
    scheduler_->setSocketHandler(9, FdSetTaskScheduler::kReadable, record("new"));
  });
  scheduler_->setSocketHandler(6, FdSetTaskScheduler::kReadable, record("b"));
  scheduler_->setSocketHandler(7, FdSetTaskScheduler::kReadable, [this](int) {
    calls_.push_back("c");
    scheduler_->disableSocketHandler(7);  // destroys the running handler's slot
  });

  scheduler_->setSocketHandler(8, FdSetTaskScheduler::kReadable, record("d"));

  PerformWithReady({5, 6, 7, 8, 9});
  // Each ready socket once at most; the removed one not at all; the one added meanwhile waits.
  EXPECT_EQ(calls_, (std::vector<std::string>{"a", "c"}));

  calls_.clear();
  PerformWithReady({5, 6, 7, 8, 9});
  EXPECT_EQ(calls_, (std::vector<std::string>{"a2", "new"}));
}

TEST_F(TaskSchedulerTest, ChangingTheConditionsKeepsTheHandler) {
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable,
                               [this](int conditions) { calls_.push_back(std::to_string(conditions)); });
  scheduler_->setSocketConditions(5, FdSetTaskScheduler::kReadable | FdSetTaskScheduler::kWritable);
  PerformWithReady({5}, {5});
  scheduler_->setSocketConditions(5, FdSetTaskScheduler::kWritable);
  PerformWithReady({5}, {5});
  scheduler_->setSocketConditions(5, 0);  // no longer watched
  scheduler_->setSocketConditions(5, FdSetTaskScheduler::kReadable);
  scheduler_->setSocketConditions(6, FdSetTaskScheduler::kReadable);  // has no handler: nothing
  PerformWithReady({5, 6}, {5, 6});
  EXPECT_EQ(calls_, (std::vector<std::string>{"3", "2"}));
  sets_.Clear(corvane::SelectSetCapacity() - 1);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), -1);
}

TEST_F(TaskSchedulerTest, TasksRunWhenDueInOrderOfDueTimeThenOfScheduling) {
  ManualClock clock(1000 * kMs, 0);
  const auto record = [this](const std::string& name) { return [this, name] { calls_.push_back(name); }; };
  scheduler_->scheduleDelayedTask(30 * kMsInUs, record("30 ms"));
  scheduler_->scheduleDelayedTask(10 * kMsInUs, record("10 ms, first"));
  scheduler_->scheduleDelayedTask(10 * kMsInUs, record("10 ms, second"));
  FdSetTaskScheduler::TaskToken cancelled = scheduler_->scheduleDelayedTask(20 * kMsInUs, record("cancelled"));
  scheduler_->scheduleDelayedTask(0, record("now"));
  scheduler_->scheduleDelayedTask(-5, record("past"));

  scheduler_->unscheduleDelayedTask(cancelled);
  EXPECT_EQ(cancelled, 0u);
  scheduler_->unscheduleDelayedTask(cancelled);  // a second time is harmless

  PerformWithReady({});
  EXPECT_EQ(calls_, (std::vector<std::string>{"now", "past"}));
  clock.Advance(10 * kMs - 1);
  PerformWithReady({});
  EXPECT_EQ(calls_.size(), 2u);
  clock.Advance(1);
  PerformWithReady({});
  clock.Advance(100 * kMs);
  PerformWithReady({});
  EXPECT_EQ(calls_, (std::vector<std::string>{"now", "past", "10 ms, first", "10 ms, second", "30 ms"}));
}

TEST_F(TaskSchedulerTest, ATaskMayCancelAnotherDueInTheSamePerform) {
  ManualClock clock(1000 * kMs, 0);
  FdSetTaskScheduler::TaskToken second = 0;
  scheduler_->scheduleDelayedTask(0, [this, &second] {
    calls_.push_back("first");
    scheduler_->unscheduleDelayedTask(second);
  });
  second = scheduler_->scheduleDelayedTask(0, [this] { calls_.push_back("second"); });
  PerformWithReady({});
  PerformWithReady({});
  EXPECT_EQ(calls_, (std::vector<std::string>{"first"}));
  EXPECT_EQ(second, 0u);
}

TEST_F(TaskSchedulerTest, ATaskThatSchedulesATaskDueNowRunsItAtTheNextPerform) {
  ManualClock clock(1000 * kMs, 0);
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    scheduler_->scheduleDelayedTask(0, again);
  };
  scheduler_->scheduleDelayedTask(0, again);
  PerformWithReady({});
  EXPECT_EQ(runs, 1);
  PerformWithReady({});
  EXPECT_EQ(runs, 2);
}

TEST_F(TaskSchedulerTest, ATaskScheduledByAHandlerRunsInTheSamePerform) {
  ManualClock clock(1000 * kMs, 0);
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable, [this](int) {
    scheduler_->scheduleDelayedTask(0, [this] { calls_.push_back("task"); });
  });
  PerformWithReady({5});
  EXPECT_EQ(calls_, (std::vector<std::string>{"task"}));
}

// The owner must select, not idle, while a task waits or a hold lives: the thread's wait descriptor, one for
// all its schedulers and never ready, is in the read set then.
TEST_F(TaskSchedulerTest, TheWaitDescriptorIsInTheReadSetWhileATaskWaitsOrAHoldLives) {
  ManualClock clock(1000 * kMs, 0);
  sets_.Clear(corvane::SelectSetCapacity() - 1);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), -1);

  FdSetTaskScheduler::TaskToken token = scheduler_->scheduleDelayedTask(5'000'000, [] {});
  const int wait_fd = scheduler_->fdset(sets_.read(), sets_.write(), sets_.except());
  ASSERT_GE(wait_fd, 0);
  EXPECT_TRUE(corvane::FdIsSet(wait_fd, sets_.read()));
  EXPECT_NE(fcntl(wait_fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(fcntl(wait_fd, F_GETFL) & O_NONBLOCK, 0);
  timeval none{0, 0};
  EXPECT_EQ(select(wait_fd + 1, sets_.read(), nullptr, nullptr, &none), 0) << "never ready";

  scheduler_->unscheduleDelayedTask(token);
  sets_.Clear(wait_fd);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), -1);
  EXPECT_FALSE(corvane::FdIsSet(wait_fd, sets_.read()));

  {
    const FdSetTaskScheduler::WakeUpHold hold(*scheduler_);
    const FdSetTaskScheduler::WakeUpHold second(*scheduler_);
    EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), wait_fd);
  }
  sets_.Clear(wait_fd);
  EXPECT_EQ(scheduler_->fdset(sets_.read(), sets_.write(), sets_.except()), -1);

  // Another scheduler of the thread shares the descriptor, and leaves it open when it goes.
  auto other = std::unique_ptr<FdSetTaskScheduler>(FdSetTaskScheduler::createNew());
  other->scheduleDelayedTask(0, [] {});
  EXPECT_EQ(other->fdset(sets_.read(), sets_.write(), sets_.except()), wait_fd);
  auto outliving = std::make_unique<FdSetTaskScheduler::WakeUpHold>(*other);
  other.reset();
  EXPECT_NE(fcntl(wait_fd, F_GETFD), -1);
  outliving.reset();  // a hold may outlive its scheduler
}

TEST_F(TaskSchedulerTest, TheWaitLimitIsTheTimeUntilTheEarliestTaskOfAnySchedulerOfTheThread) {
  constexpr std::int64_t kLongest = 1000 * kMs;
  ManualClock clock(1000 * kMs, 0);
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), kLongest);
  sets_.Clear(corvane::SelectSetCapacity() - 1);

  FdSetTaskScheduler::TaskToken later = scheduler_->scheduleDelayedTask(300 * kMsInUs, [] {});
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 300 * kMs);

  // Another scheduler's earlier task shortens the wait; once it has run, the first one's counts again.
  auto other = std::unique_ptr<FdSetTaskScheduler>(FdSetTaskScheduler::createNew());
  other->scheduleDelayedTask(20 * kMsInUs, [this] { calls_.push_back("other"); });
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 20 * kMs);
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(10 * kMs), 10 * kMs) << "never beyond the longest";
  clock.Advance(25 * kMs);
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 0) << "overdue";
  other->perform(sets_.read(), sets_.write(), sets_.except());
  EXPECT_EQ(calls_, (std::vector<std::string>{"other"}));
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 275 * kMs);

  // A task of a scheduler that is gone, or one cancelled, limits nothing.
  other->scheduleDelayedTask(0, [] {});
  other.reset();
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 275 * kMs);
  scheduler_->unscheduleDelayedTask(later);
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), kLongest);

  // Another thread's schedulers are its own.
  scheduler_->scheduleDelayedTask(0, [] {});
  std::int64_t elsewhere = 0;
  std::thread([&elsewhere] { elsewhere = FdSetTaskScheduler::WaitLimitNs(kLongest); }).join();
  EXPECT_EQ(elsewhere, kLongest);
  EXPECT_EQ(FdSetTaskScheduler::WaitLimitNs(kLongest), 0);
}

// After the owner's wait, a scheduler's first perform goes by the time the wait ended, later ones by the clock.
TEST_F(TaskSchedulerTest, TheFirstPerformAfterAWaitGoesByTheTimeTheWaitEnded) {
  ManualClock clock(1000 * kMs, 0);
  const auto record = [this](const std::string& name) { return [this, name] { calls_.push_back(name); }; };
  scheduler_->scheduleDelayedTask(10 * kMsInUs, record("timed"));
  FdSetTaskScheduler::NoteWaitEnded();
  clock.Advance(20 * kMs);
  // A task that a handler schedules for now is due by its own scheduling time, and runs.
  scheduler_->setSocketHandler(5, FdSetTaskScheduler::kReadable,
                               [this, record](int) { scheduler_->scheduleDelayedTask(0, record("now")); });
  PerformWithReady({5});
  EXPECT_EQ(calls_, (std::vector<std::string>{"timed", "now"})) << "the task for now made the clock be read";

  scheduler_->scheduleDelayedTask(10 * kMsInUs, record("after the wait"));
  FdSetTaskScheduler::NoteWaitEnded();
  clock.Advance(10 * kMs);
  PerformWithReady({});
  EXPECT_EQ(calls_.size(), 2u) << "not due when the wait ended";
  PerformWithReady({});
  EXPECT_EQ(calls_.back(), "after the wait") << "a second perform reads the clock";
  FdSetTaskScheduler::NoteWaitEnded();
  scheduler_->scheduleDelayedTask(0, record("due at the wait's end"));
  PerformWithReady({});
  EXPECT_EQ(calls_.back(), "due at the wait's end");
}

// The real clock and a real select: a task due now must not wait out the owner's one-second time-out.
// between_fdset_and_select stands for what the owner's loop runs there (the request executor's transfers).
double SecondsUntilSelectReturns(FdSetTaskScheduler& scheduler, corvane::SelectSets& sets,
                                 const std::function<void()>& between_fdset_and_select = nullptr) {
  sets.Clear(corvane::SelectSetCapacity() - 1);
  const int highest = scheduler.fdset(sets.read(), sets.write(), sets.except());
  if (between_fdset_and_select) between_fdset_and_select();
  // As the plug-in's select: at most a second, less when a task comes due sooner.
  const std::int64_t wait_us = (FdSetTaskScheduler::WaitLimitNs(1000 * kMs) + 999) / 1000;
  timeval timeout{static_cast<time_t>(wait_us / 1'000'000), static_cast<suseconds_t>(wait_us % 1'000'000)};
  const std::int64_t start = corvane::clock::SteadyNs();
  const int ready = select(highest + 1, sets.read(), sets.write(), sets.except(), &timeout);
  const double seconds = static_cast<double>(corvane::clock::SteadyNs() - start) / 1e9;
  EXPECT_GE(ready, 0);
  scheduler.perform(sets.read(), sets.write(), sets.except());
  return seconds;
}

TEST_F(TaskSchedulerTest, ATaskDueNowWakesARealSelectAtOnce) {
  int runs = 0;
  scheduler_->scheduleDelayedTask(0, [&runs] { ++runs; });
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_), 0.1);
  EXPECT_EQ(runs, 1);

  // A task scheduled from inside a task: the wait is shortened for it.
  scheduler_->scheduleDelayedTask(0, [this, &runs] { scheduler_->scheduleDelayedTask(0, [&runs] { ++runs; }); });
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_), 0.1);
  EXPECT_EQ(runs, 1);
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_), 0.1);
  EXPECT_EQ(runs, 2);
}

TEST_F(TaskSchedulerTest, ATaskScheduledAfterFdsetStillWakesARealSelectAtOnce) {
  const FdSetTaskScheduler::WakeUpHold hold(*scheduler_);
  int runs = 0;
  // Nothing waits when fdset runs; the task comes before the select.
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_,
                                      [this, &runs] { scheduler_->scheduleDelayedTask(0, [&runs] { ++runs; }); }),
            0.1);
  EXPECT_EQ(runs, 1);

  // A task due later does not hold back an earlier one.
  scheduler_->scheduleDelayedTask(5'000'000, [&runs] { runs += 100; });
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_,
                                      [this, &runs] { scheduler_->scheduleDelayedTask(0, [&runs] { ++runs; }); }),
            0.1);
  EXPECT_EQ(runs, 2);
}

TEST_F(TaskSchedulerTest, ADelayedTaskWakesARealSelectWhenDue) {
  int runs = 0;
  scheduler_->scheduleDelayedTask(20 * kMsInUs, [&runs] { ++runs; });
  scheduler_->scheduleDelayedTask(5'000'000, [&runs] { runs += 100; });  // not due: must not run
  const double seconds = SecondsUntilSelectReturns(*scheduler_, sets_);
  EXPECT_GE(seconds, 0.019);
  EXPECT_LT(seconds, 0.5);
  EXPECT_EQ(runs, 1);
}

TEST_F(TaskSchedulerTest, ARealSocketWakesSelectAndItsHandlerReads) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
  std::string received;
  scheduler_->setSocketHandler(pair[0], FdSetTaskScheduler::kReadable, [&](int) {
    char buffer[16];
    const ssize_t got = recv(pair[0], buffer, sizeof buffer, 0);
    if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    scheduler_->disableSocketHandler(pair[0]);
  });
  ASSERT_EQ(send(pair[1], "hi", 2, MSG_NOSIGNAL), 2);
  EXPECT_LT(SecondsUntilSelectReturns(*scheduler_, sets_), 0.1);
  EXPECT_EQ(received, "hi");
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
