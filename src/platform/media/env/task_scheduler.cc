#include "platform/media/env/task_scheduler.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/select/select_sets.h"

namespace {

constexpr std::int64_t kNsPerUs = 1000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr int kAllConditions =
    FdSetTaskScheduler::kReadable | FdSetTaskScheduler::kWritable | FdSetTaskScheduler::kException;

// now + microseconds, saturating instead of overflowing for a delay that never comes.
std::int64_t DueAfter(std::int64_t now, std::int64_t microseconds) {
  if (microseconds <= 0) return now;
  const std::int64_t latest = std::numeric_limits<std::int64_t>::max();
  if (microseconds > (latest - std::max<std::int64_t>(now, 0)) / kNsPerUs) return latest;
  return now + microseconds * kNsPerUs;
}

bool InSet(int fd, const fd_set* set) { return set != nullptr && corvane::FdIsSet(fd, set); }

int ReadyConditions(int fd, int watched, const fd_set* read, const fd_set* write, const fd_set* except) {
  int ready = 0;
  if ((watched & FdSetTaskScheduler::kReadable) && InSet(fd, read)) ready |= FdSetTaskScheduler::kReadable;
  if ((watched & FdSetTaskScheduler::kWritable) && InSet(fd, write)) ready |= FdSetTaskScheduler::kWritable;
  if ((watched & FdSetTaskScheduler::kException) && InSet(fd, except)) ready |= FdSetTaskScheduler::kException;
  return ready;
}

}  // namespace

FdSetTaskScheduler* FdSetTaskScheduler::createNew() { return new FdSetTaskScheduler(); }

// Without a timerfd the scheduler still works; tasks then wait for the owner's select time-out.
FdSetTaskScheduler::FdSetTaskScheduler() : wake_fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  tasks_.reserve(kExpectedTasks);
}

FdSetTaskScheduler::WakeUpHold::WakeUpHold(FdSetTaskScheduler& scheduler)
    : scheduler_(scheduler), alive_(scheduler.alive_) {
  ++scheduler_.wake_up_holds_;
}

FdSetTaskScheduler::WakeUpHold::~WakeUpHold() {
  if (!alive_.expired()) --scheduler_.wake_up_holds_;
}

FdSetTaskScheduler::~FdSetTaskScheduler() {
  // A task or handler may hold an object whose destructor cancels its own work here: empty the members
  // first, so that such a call finds nothing instead of a container half torn down.
  auto tasks = std::move(tasks_);
  auto sockets = std::move(sockets_);
  tasks_.clear();
  sockets_.clear();
  tasks.clear();
  sockets.clear();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void FdSetTaskScheduler::setSocketHandler(int fd, int conditions, SocketHandler handler) {
  if (fd < 0) return;
  conditions &= kAllConditions;
  if (conditions == 0 || !handler) {
    sockets_.erase(fd);
    return;
  }
  sockets_[fd] = Watch{conditions, std::make_shared<SocketHandler>(std::move(handler))};
}

void FdSetTaskScheduler::setSocketConditions(int fd, int conditions) {
  const auto watch = sockets_.find(fd);
  if (watch == sockets_.end()) return;
  conditions &= kAllConditions;
  if (conditions == 0) {
    sockets_.erase(watch);
  } else {
    watch->second.conditions = conditions;
  }
}

FdSetTaskScheduler::TaskToken FdSetTaskScheduler::scheduleDelayedTask(std::int64_t microseconds, Task task) {
  if (!task) return 0;
  const TaskToken token = next_token_++;
  const std::int64_t due = DueAfter(corvane::clock::SteadyNs(), microseconds);
  // After every task due no later: tokens only grow, so the order is that of (due, token).
  const auto after =
      std::find_if(tasks_.begin(), tasks_.end(), [due](const Waiting& waiting) { return waiting.due > due; });
  tasks_.insert(after, Waiting{due, token, std::move(task)});
  ArmWakeTimer();
  return token;
}

void FdSetTaskScheduler::unscheduleDelayedTask(TaskToken& token) {
  const auto found =
      std::find_if(tasks_.begin(), tasks_.end(), [token](const Waiting& waiting) { return waiting.token == token; });
  if (found != tasks_.end()) tasks_.erase(found);
  token = 0;
}

int FdSetTaskScheduler::fdset(fd_set* read, fd_set* write, fd_set* except) {
  int highest = -1;
  const auto add = [&highest](int fd, fd_set* set) {
    if (set != nullptr && corvane::FdAdd(fd, set)) highest = std::max(highest, fd);
  };
  for (const auto& [fd, watch] : sockets_) {
    if (watch.conditions & kReadable) add(fd, read);
    if (watch.conditions & kWritable) add(fd, write);
    if (watch.conditions & kException) add(fd, except);
  }
  ArmWakeTimer();
  if ((!tasks_.empty() || wake_up_holds_ > 0) && wake_fd_ >= 0) add(wake_fd_, read);
  return highest;
}

void FdSetTaskScheduler::perform(fd_set* read, fd_set* write, fd_set* except) {
  if (wake_fd_ >= 0 && InSet(wake_fd_, read)) DrainWakeTimer();
  RunReadyHandlers(read, write, except);
  RunDueTasks();
}

// Sets the timer for the earliest task, or stops it when none waits. The delay is measured on the clock that
// decides when a task is due; a task due now or overdue gets the shortest delay, because a zero delay would
// stop the timer instead. Under a manual clock the timer is only a hint: perform decides by the manual time.
void FdSetTaskScheduler::ArmWakeTimer() {
  if (wake_fd_ < 0) return;
  const std::int64_t earliest = tasks_.empty() ? kNotArmed : tasks_.front().due;
  if (earliest == armed_for_) return;
  itimerspec setting{};
  if (earliest != kNotArmed) {
    const std::int64_t delay = std::max<std::int64_t>(earliest - corvane::clock::SteadyNs(), 1);
    setting.it_value.tv_sec = static_cast<time_t>(delay / kNsPerSecond);
    setting.it_value.tv_nsec = static_cast<long>(delay % kNsPerSecond);
  }
  if (timerfd_settime(wake_fd_, 0, &setting, nullptr) == 0) armed_for_ = earliest;
}

// The timer has fired: read its count so that it stops being readable, and set it again at the next fdset.
void FdSetTaskScheduler::DrainWakeTimer() {
  std::uint64_t expirations = 0;
  [[maybe_unused]] const ssize_t got = read(wake_fd_, &expirations, sizeof expirations);
  armed_for_ = kNotArmed;
}

void FdSetTaskScheduler::RunReadyHandlers(fd_set* read, fd_set* write, fd_set* except) {
  ready_.clear();
  ready_.reserve(sockets_.size());  // grows only when sockets are added, not when more of them are ready
  for (const auto& [fd, watch] : sockets_) {
    const int conditions = ReadyConditions(fd, watch.conditions, read, write, except);
    if (conditions != 0) ready_.push_back({fd, conditions});
  }
  for (const Ready& socket : ready_) {
    const auto watch = sockets_.find(socket.fd);
    if (watch == sockets_.end()) continue;  // removed by an earlier handler
    const int conditions = socket.conditions & watch->second.conditions;
    if (conditions == 0) continue;
    // The copy keeps the handler alive while it removes or replaces itself.
    const std::shared_ptr<SocketHandler> handler = watch->second.handler;
    (*handler)(conditions);
  }
}

// Tasks run in order, each taken out before it runs; one scheduled meanwhile has a newer token than any
// that was waiting when the run began, and waits for the next perform.
void FdSetTaskScheduler::RunDueTasks() {
  const std::int64_t now = corvane::clock::SteadyNs();
  const TaskToken newest = next_token_ - 1;
  while (true) {
    const auto next = std::find_if(tasks_.begin(), tasks_.end(), [now, newest](const Waiting& waiting) {
      return waiting.due > now || waiting.token <= newest;
    });
    if (next == tasks_.end() || next->due > now) return;
    Task task = std::move(next->task);
    tasks_.erase(next);
    task();
  }
}
