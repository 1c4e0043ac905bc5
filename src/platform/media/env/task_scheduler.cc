#include "platform/media/env/task_scheduler.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/select/select_sets.h"

namespace {

constexpr std::int64_t kNsPerUs = 1000;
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

// Without the descriptor the scheduler still works, but an owner with nothing else to wait on idles instead
// of selecting while a task waits.
FdSetTaskScheduler::Timer::Timer() : wait_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

FdSetTaskScheduler::Timer::~Timer() {
  if (wait_fd >= 0) close(wait_fd);
}

const std::shared_ptr<FdSetTaskScheduler::Timer>& FdSetTaskScheduler::ThreadTimer() {
  thread_local const std::shared_ptr<Timer> timer = std::make_shared<Timer>();
  return timer;
}

FdSetTaskScheduler::FdSetTaskScheduler()
    : timer_(ThreadTimer()), listed_(timer_->entries.emplace(kNoTask, this)), performed_after_wait_(timer_->waits) {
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
  timer_->entries.erase(listed_);
}

std::int64_t FdSetTaskScheduler::WaitLimitNs(std::int64_t longest_ns) {
  const Timer::Entries& entries = ThreadTimer()->entries;
  if (entries.empty() || entries.begin()->first == kNoTask) return longest_ns;
  const std::int64_t until = entries.begin()->first - corvane::clock::SteadyNs();
  return std::clamp<std::int64_t>(until, 0, longest_ns);
}

void FdSetTaskScheduler::NoteWaitEnded() {
  Timer& timer = *ThreadTimer();
  timer.wait_ended_ns = corvane::clock::SteadyNs();
  ++timer.waits;
}

// Moves this scheduler's entry in the thread's timer to its earliest task. The entry's node is reused, so
// this never allocates.
void FdSetTaskScheduler::NoteEarliestTask() {
  const std::int64_t earliest = tasks_.empty() ? kNoTask : tasks_.front().due;
  if (listed_->first == earliest) return;
  Timer::Entries::node_type entry = timer_->entries.extract(listed_);
  entry.key() = earliest;
  listed_ = timer_->entries.insert(std::move(entry));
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
  if (microseconds <= 0) newest_due_now_ = std::max(newest_due_now_, due);
  // After every task due no later: tokens only grow, so the order is that of (due, token).
  const auto after =
      std::find_if(tasks_.begin(), tasks_.end(), [due](const Waiting& waiting) { return waiting.due > due; });
  tasks_.insert(after, Waiting{due, token, std::move(task)});
  NoteEarliestTask();
  return token;
}

void FdSetTaskScheduler::unscheduleDelayedTask(TaskToken& token) {
  const auto found =
      std::find_if(tasks_.begin(), tasks_.end(), [token](const Waiting& waiting) { return waiting.token == token; });
  if (found != tasks_.end()) {
    tasks_.erase(found);
    NoteEarliestTask();
  }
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
  if (!tasks_.empty() || wake_up_holds_ > 0) add(timer_->wait_fd, read);
  return highest;
}

void FdSetTaskScheduler::perform(fd_set* read, fd_set* write, fd_set* except) {
  RunReadyHandlers(read, write, except);
  RunDueTasks();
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
  if (tasks_.empty()) return;
  const std::int64_t now = KnownNow();
  const TaskToken newest = next_token_ - 1;
  while (true) {
    const auto next = std::find_if(tasks_.begin(), tasks_.end(), [now, newest](const Waiting& waiting) {
      return waiting.due > now || waiting.token <= newest;
    });
    if (next == tasks_.end() || next->due > now) break;
    Task task = std::move(next->task);
    tasks_.erase(next);
    NoteEarliestTask();
    task();
  }
}

// The first perform after the owner's wait takes the wait's end, or a later time known to have passed,
// and reads the clock only when that makes a task due; any other perform reads it.
std::int64_t FdSetTaskScheduler::KnownNow() {
  const Timer& timer = *timer_;
  if (timer.waits != 0 && performed_after_wait_ != timer.waits) {
    performed_after_wait_ = timer.waits;
    const std::int64_t passed = std::max(timer.wait_ended_ns, newest_due_now_);
    if (tasks_.front().due > passed) return passed;
  }
  return corvane::clock::SteadyNs();
}
