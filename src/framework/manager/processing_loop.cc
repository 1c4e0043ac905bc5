// The processing loop: each pass handles the queued host messages, then one select pass over the sockets of
// the descriptor, the devices and the request executor, the scheduler's due jobs and a tick for every device.
#include <algorithm>
#include <cerrno>
#include <exception>

#include "framework/descriptor/device.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/executor/http_request_executor.h"
#include "framework/host/host_interface.h"
#include "framework/manager/loop_report.h"
#include "framework/manager/manager.h"
#include "framework/scheduler/delayed_execution.h"
#include "platform/clock.h"
#include "platform/ptypes/datetime.h"

namespace {

// Idle sleeps when there is nothing to wait on: short while devices exist, so that their ticks keep coming.
constexpr unsigned kIdleWithDevicesMs = 1;
constexpr unsigned kIdleWithoutDevicesMs = 1000;
// Under load one due job runs per pass, but every due job at least this often.
constexpr std::int64_t kFullRunPeriodNs = 1'000'000'000;

void LogLoopError(const std::exception& e) {
  Log(kLogError, "Error '%s' in the I/O service loop. Attempting to continue processing.", e.what());
}

}  // namespace

void ipManager::Run() {
  if (!closing_.load()) {
    LoopReport report(corvane::clock::SteadyNs());
    do {
      RunPass(report);
    } while (!closing_.load());
  }
  // A message posted just before Close would otherwise wait in the queue for good.
  HandleQueuedMessages();
}

void ipManager::RunPass(LoopReport& report) {
  try {
    const std::int64_t pass_start = corvane::clock::SteadyNs();
    report.CountPass();
    processmsgs();
    const std::int64_t waited = PollOnce();

    const bool report_pass = report.IsDue(pass_start);
    if (report_pass) report.LogQueues(pass_start, scheduler_, *executor_);
    if (device_existed_) {
      report.AddPassTime(corvane::clock::SteadyNs() - pass_start - waited);
      if (report_pass) report.LogTiming(pass_start);
    }
  } catch (const std::exception& e) {
    LogLoopError(e);
  }
}

void ipManager::HandleQueuedMessages() {
  try {
    processmsgs();
  } catch (const std::exception& e) {
    LogLoopError(e);
  }
}

std::int64_t ipManager::PollOnce() {
  sets_.Clear(highest_fd_);
  highest_fd_ = -1;
  const int device_count = AddAllDescriptors();

  // Transfer completions are posted by Perform and run here, before the wait.
  bool changed = executor_->Perform();
  changed = scheduler_.RunPosted() || changed;
  NoteHighest(executor_->FdSet(sets_.read(), sets_.write(), sets_.except()));

  const std::int64_t waited = highest_fd_ < 0 ? IdleWait(changed, device_count) : SelectAndServe(changed);
  TickDevices();
  return waited;
}

int ipManager::AddAllDescriptors() {
  fd_set* read = sets_.read();
  fd_set* write = sets_.write();
  fd_set* except = sets_.except();
  NoteHighest(GetPluginInstance().AddDescriptors(read, write, except));
  int device_count = 0;
  for (const std::unique_ptr<ipDevice>& device : devices_) {
    if (!device) continue;
    device_existed_ = true;
    ++device_count;
    NoteHighest(device->AddDescriptors(read, write, except));
  }
  return device_count;
}

void ipManager::NoteHighest(int fd) { highest_fd_ = std::max(highest_fd_, fd); }

std::int64_t ipManager::IdleWait(bool changed, int device_count) {
  if (changed) SendInitialInfo();
  if (scheduler_.HasPending()) {
    scheduler_.RunAllDue();
    return 0;
  }
  // The idle sleep is waiting too, not work of the pass.
  const std::int64_t t0 = corvane::clock::SteadyNs();
  pt::psleep(device_count != 0 ? kIdleWithDevicesMs : kIdleWithoutDevicesMs);
  return corvane::clock::SteadyNs() - t0;
}

std::int64_t ipManager::SelectAndServe(bool changed) {
  ipPluginInstance& descriptor = GetPluginInstance();
  fd_set* read = sets_.read();
  fd_set* write = sets_.write();
  fd_set* except = sets_.except();
  const std::int64_t t0 = corvane::clock::SteadyNs();
  const int ready = descriptor.Select(highest_fd_ + 1, read, write, except);
  const int select_errno = errno;
  const std::int64_t t1 = corvane::clock::SteadyNs();

  if (ready < 0) {
    if (select_errno != EINTR) {
      Log(kLogError, "select error %d", select_errno);
      scheduler_.RunOneDue();
    }
    return t1 - t0;
  }

  changed = descriptor.HandleDescriptors(read, write, except) || changed;
  for (const std::unique_ptr<ipDevice>& device : devices_)
    if (device) changed = device->HandleDescriptors(read, write, except) || changed;
  if (changed) SendInitialInfo();

  if (ready > 0 && t1 - last_full_run_ns_ < kFullRunPeriodNs) {
    scheduler_.RunOneDue();
  } else {
    last_full_run_ns_ = t1;
    scheduler_.RunAllDue();
  }
  return t1 - t0;
}

void ipManager::TickDevices() {
  const std::int64_t unix_ms = pt::now() - pt::kUnixEpoch;
  const std::int64_t seconds = unix_ms / 1000;
  const auto milliseconds = static_cast<std::uint16_t>(unix_ms % 1000);
  for (const std::unique_ptr<ipDevice>& device : devices_)
    if (device) device->Tick(seconds, milliseconds);
}
