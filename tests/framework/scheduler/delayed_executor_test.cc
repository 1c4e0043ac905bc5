/*
 * Drives the scheduler with a clock that is a plain field, so due times can be checked to the
 * nanosecond without sleeping. Jobs made by Trace append their names when they run, and the tests
 * compare the joined names with the expected order. Timed jobs are scheduled first, then the clock
 * is moved, then RunOneDue or RunAllDue is called, since moving the clock runs nothing by itself.
 * Posted jobs take a separate path through RunPosted and ignore due times. Ids and statistics are
 * checked beside the order, because cancelling, throwing and self-cancelling jobs must each be
 * retired exactly once.
 */
#include "framework/scheduler/delayed_executor.h"

#include <gtest/gtest.h>

#include <boost/function.hpp>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace ipcam {
namespace {

// Well above zero, so that a time slightly before the start, such as a delay of -5 giving
// 999'999'995, is still a positive clock value.
constexpr std::int64_t kStart = 1'000'000'000;

// A scheduler whose clock the test sets.
class TestScheduler : public CDelayedExecutor {
 public:
  std::int64_t Now() override { return now; }
  std::int64_t now = kStart;
};

// Records the names of the jobs in the order they run.
class Trace {
 public:
  // The job copies the name but keeps a pointer to this Trace, so the Trace must stay alive and in
  // place for as long as the job may run.
  Job Named(const std::string& name, bool result = false) {
    return [this, name, result] {
      ran_.push_back(name);
      return result;
    };
  }
  std::string ran() const {
    std::string text;
    for (const std::string& name : ran_) text += (text.empty() ? "" : " ") + name;
    return text;
  }
  // What ran since the last Take.
  std::string Take() {
    std::string text = ran();
    ran_.clear();
    return text;
  }

 private:
  std::vector<std::string> ran_;
};

// The unit of value depends on op: milliseconds for kAfterMs, nanoseconds for kAfter, an absolute
// clock time for kAt. kNow ignores it.
struct Scheduled {
  enum Op { kAfterMs, kNow, kAfter, kAt } op;
  std::int64_t value;
  const char* name;
};

struct OrderCase {
  const char* title;
  std::vector<Scheduled> jobs;
  std::int64_t run_at;  // the clock when RunAllDue runs
  const char* ran;
};

JobId Schedule(IDelayedExecution& scheduler, const Scheduled& s, Job job) {
  switch (s.op) {
    case Scheduled::kAfterMs: return scheduler.ScheduleAfterMs(static_cast<std::uint32_t>(s.value), std::move(job));
    case Scheduled::kNow: return scheduler.ScheduleNow(std::move(job));
    case Scheduled::kAfter: return scheduler.ScheduleAfter(s.value, std::move(job));
    case Scheduled::kAt: return scheduler.ScheduleAt(s.value, std::move(job));
  }
  // Reached only when op holds no listed value; returning kRefusedJob then fails the caller's
  // EXPECT_NE.
  return kRefusedJob;
}

TEST(DelayedExecutorTest, RunsDueJobsByDueTimeThenSchedulingOrder) {
  using S = Scheduled;
  // In the widening case 4295 ms is 4'295'000'000 ns, exactly the time run. Multiplied in 32 bits,
  // 0xFFFFFFFF ms would wrap to 4'293'967'296 ns and "far" would run as well. In the last case
  // kStart + INT64_MAX does not fit the type; a sum wrapped to a negative time would be due at
  // once, so "never" would show up in the trace.
  const OrderCase cases[] = {
      {"equal due times keep scheduling order",
       {{S::kAt, kStart + 5, "a"}, {S::kAt, kStart + 5, "b"}, {S::kAt, kStart + 5, "c"}},
       kStart + 5,
       "a b c"},
      {"earlier due scheduled later runs first",
       {{S::kAt, kStart + 9, "late"}, {S::kAt, kStart + 2, "early"}},
       kStart + 9,
       "early late"},
      {"due exactly now runs, 1 ns later does not",
       {{S::kAt, kStart + 10, "now"}, {S::kAt, kStart + 11, "later"}},
       kStart + 10,
       "now"},
      {"each form computes its due time from Now",
       {{S::kAfterMs, 1, "after-1ms"},
        {S::kAfter, 1'000'001, "after-1ms+1ns"},
        {S::kAt, kStart + 999'999, "at"},
        {S::kNow, 0, "now"}},
       kStart + 1'000'000,
       "now at after-1ms"},
      {"milliseconds are widened before multiplying",
       {{S::kAfterMs, 0xFFFFFFFF, "far"}, {S::kAfterMs, 4295, "near"}},
       kStart + 4'295'000'000,
       "near"},
      {"a delay past the clock's end never comes due",
       {{S::kAfter, INT64_MAX, "never"}, {S::kAfter, -5, "past"}},
       INT64_MAX - 1,
       "past"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.title);
    TestScheduler scheduler;
    Trace trace;
    // Everything is scheduled while the clock still reads kStart, so relative delays count from
    // there and not from run_at.
    for (const Scheduled& s : c.jobs) EXPECT_NE(Schedule(scheduler, s, trace.Named(s.name)), kRefusedJob);
    scheduler.now = c.run_at;
    scheduler.RunAllDue();
    EXPECT_EQ(trace.ran(), c.ran);
  }
}

TEST(DelayedExecutorTest, FarMillisecondDelayComesDueExactly) {
  TestScheduler scheduler;
  Trace trace;
  scheduler.ScheduleAfterMs(0xFFFFFFFF, trace.Named("far"));
  // 4'294'967'295 ms times 1'000'000 is the exact delay in nanoseconds; one less must still find
  // the job waiting.
  scheduler.now = kStart + 4'294'967'295'000'000 - 1;
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "");
  scheduler.now += 1;
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "far");
}

TEST(DelayedExecutorTest, RunOneDueRunsOnlyTheEarliestDueJob) {
  TestScheduler scheduler;
  Trace trace;
  // Scheduled in the reverse of due order, so running by insertion order would fail the first
  // check.
  scheduler.ScheduleAt(kStart + 2, trace.Named("second"));
  scheduler.ScheduleAt(kStart + 1, trace.Named("first"));
  scheduler.ScheduleAt(kStart + 50, trace.Named("not-due"));
  scheduler.now = kStart + 10;

  scheduler.RunOneDue();
  EXPECT_EQ(trace.ran(), "first");
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "first second");
  // Only the job due at kStart + 50 is left and the clock reads kStart + 10, so this call must do
  // nothing.
  scheduler.RunOneDue();
  EXPECT_EQ(trace.ran(), "first second");
  EXPECT_TRUE(scheduler.HasPending());
}

TEST(DelayedExecutorTest, RefusesJobsBeyondTheLimitWithoutCountingThem) {
  TestScheduler scheduler;
  Trace trace;
  scheduler.SetLimit(99, 2);
  EXPECT_EQ(scheduler.ScheduleNow(trace.Named("a")), 1u);
  EXPECT_EQ(scheduler.ScheduleNow(trace.Named("b")), 2u);
  EXPECT_EQ(scheduler.ScheduleNow(trace.Named("refused")), kRefusedJob);

  // The refused third job leaves no mark: queued stays 2, not 3.
  SchedulerStatistics statistics = scheduler.GetStatistics();
  EXPECT_EQ(statistics.queued, 2u);
  EXPECT_EQ(statistics.max, 2u);
  EXPECT_EQ(statistics.waiting, 2u);
  EXPECT_EQ(statistics.limit, 2u);

  // Running "a" brings the waiting count from 2 to 1, which makes room for "c" under the limit of
  // 2.
  scheduler.RunOneDue();
  EXPECT_NE(scheduler.ScheduleNow(trace.Named("c")), kRefusedJob);
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "a b c");
}

TEST(DelayedExecutorTest, ReusesFreedIdsOldestFirstBeforeMintingNewOnes) {
  TestScheduler scheduler;
  Trace trace;
  ASSERT_EQ(scheduler.ScheduleAt(kStart + 1, trace.Named("1")), 1u);
  ASSERT_EQ(scheduler.ScheduleAt(kStart + 2, trace.Named("2")), 2u);
  ASSERT_EQ(scheduler.ScheduleAt(kStart + 3, trace.Named("3")), 3u);
  // The order of cancelling decides the order of reuse: 2 is freed before 1, so "x" gets 2, "y"
  // gets 1, and "z" finds no freed id and gets the new id 4.
  scheduler.Cancel(2);
  scheduler.Cancel(1);
  EXPECT_EQ(scheduler.ScheduleAt(kStart + 9, trace.Named("x")), 2u);
  EXPECT_EQ(scheduler.ScheduleAt(kStart + 9, trace.Named("y")), 1u);
  EXPECT_EQ(scheduler.ScheduleAt(kStart + 9, trace.Named("z")), 4u);

  // A job that has run gives its id back too.
  scheduler.now = kStart + 3;
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "3");
  // At kStart + 3 only the job with id 3 was due; the ones at kStart + 9 still hold 1, 2 and 4.
  EXPECT_EQ(scheduler.ScheduleNow(trace.Named("w")), 3u);
}

TEST(DelayedExecutorTest, CancelRemovesWithoutRunningAndIgnoresUnknownIds) {
  TestScheduler scheduler;
  Trace trace;
  const JobId kept = scheduler.ScheduleNow(trace.Named("kept"));
  const JobId dropped = scheduler.ScheduleNow(trace.Named("dropped"));
  scheduler.Cancel(dropped);
  // A repeated cancel, like one for an id never given out, must not raise the canceled count above
  // 1.
  scheduler.Cancel(dropped);
  scheduler.Cancel(77);
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "kept");
  const SchedulerStatistics statistics = scheduler.GetStatistics();
  EXPECT_EQ(statistics.canceled, 1u);
  EXPECT_EQ(statistics.performed, 1u);
  EXPECT_EQ(statistics.waiting, 0u);
  EXPECT_NE(kept, dropped);
}

// What a running job does to the drain it runs in.
struct DrainCase {
  const char* title;
  // Called from inside the first job, after that job has recorded its name.
  std::function<void(TestScheduler&, Trace&, JobId follower)> during_first;
  const char* first_drain;
  const char* second_drain;
};

TEST(DelayedExecutorTest, JobsMayChangeTheSchedulerWhileTheyRun) {
  // The running job is due at kStart + 5 and the first drain reads kStart + 20. A job added at +
  // 20 is due and sorts later, so it joins. One added at + 1 sorts before the running job and
  // waits, and one at + 21 is past the drain's time even though the clock has moved on.
  const DrainCase cases[] = {
      {"cancelling the follower keeps it from running",
       [](TestScheduler& s, Trace&, JobId follower) { s.Cancel(follower); }, "first", ""},
      {"a job due by the drain's time and sorting after joins it",
       [](TestScheduler& s, Trace& t, JobId) { s.ScheduleAt(kStart + 20, t.Named("added")); }, "first follower added",
       ""},
      {"a job sorting before the running one waits for the next drain",
       [](TestScheduler& s, Trace& t, JobId) { s.ScheduleAt(kStart + 1, t.Named("earlier")); }, "first follower",
       "earlier"},
      {"a job due after the drain's time waits",
       [](TestScheduler& s, Trace& t, JobId) {
         s.now = kStart + 1000;  // the drain keeps the time it read at its start
         s.ScheduleAt(kStart + 21, t.Named("later"));
       },
       "first follower", "later"},
      {"a job cancelling itself is retired once, as performed", [](TestScheduler& s, Trace&, JobId) { s.Cancel(1); },
       "first follower", ""},
  };
  for (const DrainCase& c : cases) {
    SCOPED_TRACE(c.title);
    TestScheduler scheduler;
    Trace trace;
    // Captured by reference because the follower is scheduled after the job that uses its id; it
    // is set before the drain starts.
    JobId follower = 0;
    Job record_first = trace.Named("first");
    // The id must be 1, since the self-cancelling case names it as a literal.
    ASSERT_EQ(scheduler.ScheduleAt(kStart + 5,
                                   [&] {
                                     record_first();
                                     c.during_first(scheduler, trace, follower);
                                     return true;
                                   }),
              1u);
    follower = scheduler.ScheduleAt(kStart + 6, trace.Named("follower"));
    scheduler.GetStatistics();  // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks): the scheduler owns the job

    scheduler.now = kStart + 20;
    scheduler.RunAllDue();
    EXPECT_EQ(trace.Take(), c.first_drain);
    scheduler.now = kStart + 1000;
    scheduler.RunAllDue();
    EXPECT_EQ(trace.Take(), c.second_drain);
    EXPECT_FALSE(scheduler.HasPending());
  }
}

TEST(DelayedExecutorTest, SelfCancelFreesItsIdOnce) {
  TestScheduler scheduler;
  const JobId self = scheduler.ScheduleNow([&] {
    // Uses the literal 1 because self has no value until ScheduleNow returns; the ASSERT below
    // confirms that they match.
    scheduler.Cancel(1);
    return false;
  });
  ASSERT_EQ(self, 1u);
  scheduler.RunAllDue();
  const SchedulerStatistics statistics = scheduler.GetStatistics();
  EXPECT_EQ(statistics.performed, 1u);
  EXPECT_EQ(statistics.canceled, 0u);
  // Freed once: the next two ids are 1 and then a new one.
  EXPECT_EQ(scheduler.ScheduleNow({}), 1u);
  // Had the id been freed twice, 1 would come out again here and two waiting jobs would share it.
  EXPECT_EQ(scheduler.ScheduleNow({}), 2u);
}

TEST(DelayedExecutorTest, ThrowingJobIsRetiredSoLaterJobsStillRun) {
  TestScheduler scheduler;
  Trace trace;
  scheduler.ScheduleAt(kStart + 1, trace.Named("before"));
  const JobId throwing = scheduler.ScheduleAt(kStart + 2, []() -> bool { throw std::runtime_error("boom"); });
  scheduler.ScheduleAt(kStart + 3, trace.Named("after"));
  scheduler.now = kStart + 3;

  // The exception leaves RunAllDue at the second job, so "after" stays queued although it is due,
  // and the next call picks it up.
  EXPECT_THROW(scheduler.RunAllDue(), std::runtime_error);
  EXPECT_EQ(trace.ran(), "before");
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "before after");
  EXPECT_FALSE(scheduler.HasPending());
  // The job that threw counts as performed too.
  EXPECT_EQ(scheduler.GetStatistics().performed, 3u);
  // Its id went back with the others, in the order they were retired.
  EXPECT_EQ(scheduler.ScheduleNow({}), 1u);
  EXPECT_EQ(scheduler.ScheduleNow({}), throwing);
}

TEST(DelayedExecutorTest, EmptyJobThrowsBadFunctionCallOnce) {
  TestScheduler scheduler;
  scheduler.ScheduleNow({});
  try {
    // The empty job was accepted when scheduled; the error appears when it is run, and the job is
    // gone afterwards.
    scheduler.RunOneDue();
    FAIL() << "an empty job ran";
  } catch (const boost::bad_function_call& error) {
    EXPECT_STREQ(error.what(), "call to empty boost::function");
  }
  EXPECT_FALSE(scheduler.HasPending());
  EXPECT_NO_THROW(scheduler.RunAllDue());
}

TEST(DelayedExecutorTest, RunPostedRunsTheBatchInOrderAndOrsResults) {
  TestScheduler scheduler;
  Trace trace;
  EXPECT_FALSE(scheduler.RunPosted());

  scheduler.Post(trace.Named("a", false));
  scheduler.Post(trace.Named("b", true));
  scheduler.Post([&] {
    // Named builds a job and the second pair of parentheses runs it at once, within this posted
    // job.
    trace.Named("c", false)();
    scheduler.Post(trace.Named("posted-by-c", false));
    return false;
  });
  // Three posted jobs are waiting here, yet HasPending does not count them.
  EXPECT_FALSE(scheduler.HasPending());
  // True comes from "b" alone; the false that "c" returns later must not overwrite it.
  EXPECT_TRUE(scheduler.RunPosted());
  EXPECT_EQ(trace.ran(), "a b c");
  EXPECT_FALSE(scheduler.RunPosted());
  EXPECT_EQ(trace.ran(), "a b c posted-by-c");
  EXPECT_FALSE(scheduler.RunPosted());
}

TEST(DelayedExecutorTest, ThrowingPostedJobKeepsTheRestOfItsBatch) {
  TestScheduler scheduler;
  Trace trace;
  scheduler.Post([&] {
    trace.Named("a")();
    scheduler.Post(trace.Named("posted-by-a"));
    return true;
  });
  scheduler.Post([]() -> bool { throw std::runtime_error("boom"); });
  scheduler.Post(trace.Named("c"));
  scheduler.Post({});
  scheduler.Post(trace.Named("e"));

  EXPECT_THROW(scheduler.RunPosted(), std::runtime_error);
  EXPECT_EQ(trace.ran(), "a");
  // Resumes after the job that threw: "c" runs, then the empty job throws in its turn.
  EXPECT_THROW(scheduler.RunPosted(), boost::bad_function_call);
  EXPECT_EQ(trace.ran(), "a c");
  // "a" returned true before the first throw; the batch that completes still reports it.
  EXPECT_TRUE(scheduler.RunPosted());
  // The job posted by "a" runs in the call that finishes the interrupted batch, behind "e", and
  // not in a later call.
  EXPECT_EQ(trace.ran(), "a c e posted-by-a");
  // The remembered true is reported once and then dropped.
  EXPECT_FALSE(scheduler.RunPosted());
}

TEST(DelayedExecutorTest, StatisticsRestartTheirCountersOnEachRead) {
  TestScheduler scheduler;
  Trace trace;
  for (int i = 0; i < 4; ++i) scheduler.ScheduleAt(kStart + i, trace.Named("j"));
  // The ids 1 to 4 are due at kStart + 0 to + 3. Cancelling 4 and running at + 1 performs 1 and 2
  // and leaves 3 waiting.
  scheduler.Cancel(4);
  scheduler.now = kStart + 1;
  scheduler.RunAllDue();

  const SchedulerStatistics first = scheduler.GetStatistics();
  EXPECT_EQ(first.waiting, 1u);
  EXPECT_EQ(first.canceled, 1u);
  EXPECT_EQ(first.max, 4u);
  EXPECT_EQ(first.limit, 1024u);
  EXPECT_EQ(first.queued, 4u);
  EXPECT_EQ(first.performed, 2u);

  const SchedulerStatistics second = scheduler.GetStatistics();
  EXPECT_EQ(second.waiting, 1u);
  EXPECT_EQ(second.canceled, 0u);
  // Unlike queued, canceled and performed, max survives the read: it stays 4 with one job waiting.
  EXPECT_EQ(second.max, 4u);
  EXPECT_EQ(second.limit, 1024u);
  EXPECT_EQ(second.queued, 0u);
  EXPECT_EQ(second.performed, 0u);
}

TEST(DelayedExecutorTest, DestructionDropsJobsWithoutRunningThem) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    TestScheduler scheduler;
    scheduler.ScheduleNow([token, &ran] { return ran = true; });
    scheduler.Post([token, &ran] { return ran = true; });
    // A job whose destruction reaches back into the scheduler, as a channel cancelling its delayed job does.
    struct CancelOnDestroy {
      explicit CancelOnDestroy(CDelayedExecutor* owner) : scheduler(owner) {}
      ~CancelOnDestroy() { scheduler->Cancel(1); }
      CDelayedExecutor* scheduler;
    };
    auto canceller = std::make_shared<CancelOnDestroy>(&scheduler);
    // After the reset below, the job holds the last reference, so Cancel(1) is called while the
    // scheduler is being destroyed, aimed at the first job.
    scheduler.ScheduleNow([canceller] { return false; });
    canceller.reset();
    // One reference here and one in each of the two jobs; a leftover copy of a job would raise the
    // count.
    EXPECT_EQ(token.use_count(), 3);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(DelayedExecutorTest, DefaultClockIsTheSteadyClock) {
  // The scheduler is never handed this clock, yet its Now reads kStart from it.
  corvane::clock::ManualClock clock(kStart, 0);
  CDelayedExecutor scheduler;
  Trace trace;
  EXPECT_EQ(scheduler.Now(), kStart);
  scheduler.ScheduleAfterMs(10, trace.Named("a"));
  // One nanosecond short of 10 ms, which is 10'000'000 ns.
  clock.Advance(9'999'999);
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "");
  clock.Advance(1);
  scheduler.RunAllDue();
  EXPECT_EQ(trace.ran(), "a");
}

TEST(DelayedExecutorTest, InstanceIsOneScheduler) {
  EXPECT_EQ(&CDelayedExecutor::Instance(), &CDelayedExecutor::Instance());
}

}  // namespace
}  // namespace ipcam
