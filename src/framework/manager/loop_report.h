// The processing loop's report lines, every 60 s: the scheduler's and the request executor's queue
// statistics (when they changed, or hourly), and the loop's own timing once a device has existed.
//
// One object lives for one run of the loop, on the loop thread. Times are steady-clock nanoseconds.
#ifndef CORVANE_FRAMEWORK_MANAGER_LOOP_REPORT_H_
#define CORVANE_FRAMEWORK_MANAGER_LOOP_REPORT_H_

#include <cstdint>
#include <limits>

#include "framework/executor/http_request_executor.h"
#include "framework/scheduler/delayed_execution.h"

class LoopReport {
 public:
  static constexpr std::int64_t kPeriodNs = 60'000'000'000;
  // Unchanged queue statistics are logged again after this long.
  static constexpr std::int64_t kRepeatNs = 3'600'000'000'000;
  // A pass whose own work takes longer than this is slow.
  static constexpr std::int64_t kSlowPassNs = 32'000'000;

  explicit LoopReport(std::int64_t start_ns) : last_report_ns_(start_ns), last_network_line_ns_(start_ns) {}

  void CountPass() { ++passes_; }
  bool IsDue(std::int64_t pass_start_ns) const { return pass_start_ns - last_report_ns_ >= kPeriodNs; }

  // Reads both statistics (the scheduler restarts some of its counts when read) and logs what changed.
  void LogQueues(std::int64_t pass_start_ns, ipcam::IDelayedExecution& scheduler,
                 ipcam::IHttpRequestExecutor& executor);
  // The time a pass spent on its own work, without the select wait.
  void AddPassTime(std::int64_t own_ns);
  // Logs the timing since the previous timing line and starts counting again.
  void LogTiming(std::int64_t pass_start_ns);

 private:
  std::int64_t last_report_ns_;
  std::int64_t last_network_line_ns_;
  ipcam::SchedulerStatistics scheduler_{};
  ipcam::ExecutorStatistics network_{};
  std::uint32_t passes_ = 0;
  std::int64_t busy_ns_ = 0;
  std::uint32_t slow_passes_ = 0;
  std::int64_t slowest_ns_ = std::numeric_limits<std::int64_t>::min();
};

#endif  // CORVANE_FRAMEWORK_MANAGER_LOOP_REPORT_H_
