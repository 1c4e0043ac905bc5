// The process-wide scheduler of delayed and posted jobs (the contract is in delayed_execution.h).
//
// Scheduled jobs wait in one ordered map keyed by (due time, sequence number): jobs due at the same time run in
// the order they were scheduled. A job's id is taken back when the job has run or been cancelled and handed out
// again first-in first-out, before a new id is minted, so the largest id ever issued is the peak number of jobs
// held at once. Callers forget an id as soon as its job has run or been cancelled.
//
// A job that throws is retired like one that returned, and the exception then leaves RunOneDue or RunAllDue:
// keeping it would make every later drain fail on it and starve the jobs due after it. A posted job that
// throws leaves RunPosted too; the rest of its batch waits for the next RunPosted, which also reports what the
// jobs that did run returned.
//
// Single-threaded: every operation, and every job, runs on the processing-loop thread.
#ifndef CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTOR_H_
#define CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTOR_H_

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "framework/scheduler/delayed_execution.h"

namespace ipcam {

class CDelayedExecutor : public IDelayedExecution {
 public:
  // The one scheduler of the process, made on first use.
  static CDelayedExecutor& Instance();

  CDelayedExecutor() = default;
  // Destroys the waiting and posted jobs without running them.
  ~CDelayedExecutor() override;
  CDelayedExecutor(const CDelayedExecutor&) = delete;
  CDelayedExecutor& operator=(const CDelayedExecutor&) = delete;

  void SetLimit(std::uint64_t hint, std::uint32_t limit) override;
  JobId ScheduleAfterMs(std::uint32_t milliseconds, Job job) override;
  JobId ScheduleNow(Job job) override;
  JobId ScheduleAfter(std::int64_t delay_ns, Job job) override;
  JobId ScheduleAt(std::int64_t due_ns, Job job) override;
  void RunOneDue() override;
  // Reads the time once; a job scheduled by a running job joins this drain only if it sorts after the
  // running one and is due by that time.
  void RunAllDue() override;
  // A job that cancels itself while it runs is not affected: it is retired once, as performed.
  void Cancel(JobId id) override;
  std::int64_t Now() override;
  SchedulerStatistics GetStatistics() override;
  bool HasPending() const override;
  void Post(Job job) override;
  // Jobs posted while the batch runs wait for the next call.
  bool RunPosted() override;

 private:
  struct Key {
    std::int64_t due_ns;
    std::uint64_t sequence;
    bool operator<(const Key& other) const {
      return due_ns != other.due_ns ? due_ns < other.due_ns : sequence < other.sequence;
    }
  };
  struct Entry {
    JobId id;
    Job job;
    bool running = false;
  };
  using Waiting = std::map<Key, Entry>;

  JobId Accept(std::int64_t due_ns, Job job);
  void Retire(Waiting::iterator entry);
  void Forget(const Key& key);

  Waiting waiting_;
  JobId next_id_ = 1;
  std::deque<JobId> free_ids_;
  std::uint64_t sequence_ = 0;
  std::uint32_t canceled_ = 0;
  std::uint32_t max_waiting_ = 0;
  std::uint32_t limit_ = 1024;
  std::uint32_t queued_ = 0;
  std::uint32_t performed_ = 0;
  std::vector<Job> posted_;
  // What the jobs of a batch cut short by an exception returned, for the next RunPosted.
  bool carried_result_ = false;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTOR_H_
