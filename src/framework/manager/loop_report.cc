#include "framework/manager/loop_report.h"

#include <algorithm>
#include <tuple>

#include "framework/host/host_interface.h"

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

bool Same(const ipcam::SchedulerStatistics& a, const ipcam::SchedulerStatistics& b) {
  return std::tie(a.waiting, a.canceled, a.max, a.limit, a.queued, a.performed) ==
         std::tie(b.waiting, b.canceled, b.max, b.limit, b.queued, b.performed);
}

bool Same(const ipcam::ExecutorStatistics& a, const ipcam::ExecutorStatistics& b) {
  return std::tie(a.active, a.max_active, a.in_use, a.low, a.high, a.size, a.limit) ==
         std::tie(b.active, b.max_active, b.in_use, b.low, b.high, b.size, b.limit);
}

unsigned WholeMs(std::int64_t ns) { return static_cast<unsigned>(ns / kNsPerMs); }

}  // namespace

void LoopReport::LogQueues(std::int64_t pass_start_ns, ipcam::IDelayedExecution& scheduler,
                           ipcam::IHttpRequestExecutor& executor) {
  const bool hourly = pass_start_ns - last_network_line_ns_ >= kRepeatNs;

  const ipcam::SchedulerStatistics s = scheduler.GetStatistics();
  if (hourly || !Same(s, scheduler_))
    Log(kLogInfo, "Schedule queue - %u performed, %u queued, %u waiting, %u canceled, %u max, %u limit.", s.performed,
        s.queued, s.waiting, s.canceled, s.max, s.limit);

  const ipcam::ExecutorStatistics n = executor.GetStatistics();
  if (hourly || !Same(n, network_)) {
    // An active count that differs from the slots in use means the executor has lost track of a request.
    Log(n.active == n.in_use ? kLogInfo : kLogError,
        "Network request queue - %u active, %u max active, %u in use, %u low, %u high, %u size, %u limit.", n.active,
        n.max_active, n.in_use, n.low, n.high, n.size, n.limit);
    last_network_line_ns_ = pass_start_ns;
  }

  scheduler_ = s;
  network_ = n;
  last_report_ns_ = pass_start_ns;
}

void LoopReport::AddPassTime(std::int64_t own_ns) {
  busy_ns_ += own_ns;
  if (own_ns > kSlowPassNs) {
    ++slow_passes_;
    slowest_ns_ = std::max(slowest_ns_, own_ns);
  }
}

void LoopReport::LogTiming(std::int64_t pass_start_ns) {
  if (slow_passes_ != 0)
    Log(kLogStatus, "The processing loop has taken too long %u times. The longest time was %ums for %u passes.",
        slow_passes_, WholeMs(slowest_ns_), passes_);
  else
    Log(kLogStatus, "The processing loop performed %u passes and took %ums to process the data.", passes_,
        WholeMs(busy_ns_));
  passes_ = 0;
  busy_ns_ = 0;
  slow_passes_ = 0;
  slowest_ns_ = std::numeric_limits<std::int64_t>::min();
  last_report_ns_ = pass_start_ns;
}
