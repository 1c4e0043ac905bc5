// The scheduler of delayed and posted jobs.
//
// One process-wide scheduler holds small pieces of work that must run on the processing-loop thread:
// scheduled jobs, each due at a point of the steady clock, and posted jobs, run in posting order by the next
// RunPosted. It makes no thread and takes no lock: every operation, and every job, runs on the loop thread.
// A job may schedule, cancel and post while it runs.
#ifndef CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTION_H_
#define CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTION_H_

#include <boost/function.hpp>
#include <cstdint>

namespace ipcam {

using Job = boost::function<bool()>;
// Ids start at 1; 0 is never issued.
using JobId = std::uint32_t;
inline constexpr JobId kRefusedJob = 0xFFFFFFFF;

// What the loop logs every 60 s. Reading restarts canceled, queued and performed.
struct SchedulerStatistics {
  std::uint32_t waiting;
  std::uint32_t canceled;
  std::uint32_t max;
  std::uint32_t limit;
  std::uint32_t queued;
  std::uint32_t performed;
};

class IDelayedExecution {
 public:
  // The most jobs that may wait at once; the hint is not used.
  virtual void SetLimit(std::uint64_t hint, std::uint32_t limit) = 0;
  // Each returns the new job's id, or kRefusedJob when the limit is reached.
  virtual JobId ScheduleAfterMs(std::uint32_t milliseconds, Job job) = 0;
  virtual JobId ScheduleNow(Job job) = 0;
  virtual JobId ScheduleAfter(std::int64_t delay_ns, Job job) = 0;
  virtual JobId ScheduleAt(std::int64_t due_ns, Job job) = 0;
  // Runs the earliest job if it is due.
  virtual void RunOneDue() = 0;
  // Runs every job due now, in due-time order.
  virtual void RunAllDue() = 0;
  // Removes a waiting job without running it; an unknown id is ignored.
  virtual void Cancel(JobId id) = 0;
  // The steady clock in nanoseconds; every operation that needs the time reads it here.
  virtual std::int64_t Now() = 0;
  virtual SchedulerStatistics GetStatistics() = 0;
  // Whether a scheduled job is waiting; posted jobs do not count.
  virtual bool HasPending() const = 0;
  virtual void Post(Job job) = 0;
  // Runs the jobs posted so far; the OR of their results.
  virtual bool RunPosted() = 0;
  virtual ~IDelayedExecution() = default;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_SCHEDULER_DELAYED_EXECUTION_H_
