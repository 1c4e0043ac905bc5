#include "framework/scheduler/delayed_executor.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/clock.h"

namespace ipcam {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

// A delay so long that the sum overflows means "as late as the clock goes".
std::int64_t AddSaturating(std::int64_t time_ns, std::int64_t delay_ns) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(time_ns, delay_ns, &sum)) return sum;
  return delay_ns > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

CDelayedExecutor& CDelayedExecutor::Instance() {
  static CDelayedExecutor scheduler;
  return scheduler;
}

CDelayedExecutor::~CDelayedExecutor() {
  // A job's destructor may still call in (a channel cancelling its delayed job): let it find empty queues.
  Waiting waiting = std::move(waiting_);
  std::vector<Job> posted = std::move(posted_);
  waiting_.clear();
  posted_.clear();
}

void CDelayedExecutor::SetLimit(std::uint64_t /*hint*/, std::uint32_t limit) { limit_ = limit; }

JobId CDelayedExecutor::ScheduleAfterMs(std::uint32_t milliseconds, Job job) {
  return Accept(AddSaturating(Now(), static_cast<std::int64_t>(milliseconds) * kNsPerMs), std::move(job));
}

JobId CDelayedExecutor::ScheduleNow(Job job) { return Accept(Now(), std::move(job)); }

JobId CDelayedExecutor::ScheduleAfter(std::int64_t delay_ns, Job job) {
  return Accept(AddSaturating(Now(), delay_ns), std::move(job));
}

JobId CDelayedExecutor::ScheduleAt(std::int64_t due_ns, Job job) { return Accept(due_ns, std::move(job)); }

JobId CDelayedExecutor::Accept(std::int64_t due_ns, Job job) {
  if (waiting_.size() >= limit_) return kRefusedJob;
  JobId id = next_id_;
  if (free_ids_.empty()) {
    ++next_id_;
  } else {
    id = free_ids_.front();
    free_ids_.pop_front();
  }
  waiting_.emplace(Key{due_ns, sequence_++}, Entry{id, std::move(job)});
  ++queued_;
  max_waiting_ = std::max<std::uint32_t>(max_waiting_, static_cast<std::uint32_t>(waiting_.size()));
  return id;
}

void CDelayedExecutor::RunOneDue() {
  const std::int64_t now = Now();
  if (!waiting_.empty() && waiting_.begin()->first.due_ns <= now) Retire(waiting_.begin());
}

void CDelayedExecutor::RunAllDue() {
  const std::int64_t now = Now();
  auto next = waiting_.begin();
  while (next != waiting_.end() && next->first.due_ns <= now) {
    const Key retired = next->first;
    Retire(next);
    // Looked up afresh: the job may have cancelled or added the one after it.
    next = waiting_.upper_bound(retired);
  }
}

void CDelayedExecutor::Retire(Waiting::iterator entry) {
  const Key key = entry->first;
  entry->second.running = true;
  try {
    entry->second.job();
  } catch (...) {
    Forget(key);
    throw;
  }
  Forget(key);
}

void CDelayedExecutor::Forget(const Key& key) {
  auto entry = waiting_.find(key);
  if (entry == waiting_.end()) return;
  ++performed_;
  free_ids_.push_back(entry->second.id);
  // Destroyed after it has left the map, so that its destructor may call in.
  Job finished = std::move(entry->second.job);
  waiting_.erase(entry);
}

void CDelayedExecutor::Cancel(JobId id) {
  auto entry = std::find_if(waiting_.begin(), waiting_.end(), [id](const auto& e) { return e.second.id == id; });
  if (entry == waiting_.end() || entry->second.running) return;
  free_ids_.push_back(id);
  Job canceled = std::move(entry->second.job);
  waiting_.erase(entry);
  ++canceled_;
}

std::int64_t CDelayedExecutor::Now() { return corvane::clock::SteadyNs(); }

SchedulerStatistics CDelayedExecutor::GetStatistics() {
  const SchedulerStatistics statistics{
      .waiting = static_cast<std::uint32_t>(waiting_.size()),
      .canceled = canceled_,
      .max = max_waiting_,
      .limit = limit_,
      .queued = queued_,
      .performed = performed_,
  };
  canceled_ = 0;
  queued_ = 0;
  performed_ = 0;
  return statistics;
}

bool CDelayedExecutor::HasPending() const { return !waiting_.empty(); }

void CDelayedExecutor::Post(Job job) { posted_.push_back(std::move(job)); }

bool CDelayedExecutor::RunPosted() {
  std::vector<Job> batch = std::move(posted_);
  posted_.clear();
  bool result = std::exchange(carried_result_, false);
  for (auto job = batch.begin(); job != batch.end(); ++job) {
    try {
      if ((*job)()) result = true;
    } catch (...) {
      // The rest of the batch was posted before anything posted meanwhile, and keeps its place.
      posted_.insert(posted_.begin(), std::make_move_iterator(std::next(job)), std::make_move_iterator(batch.end()));
      carried_result_ = result;
      throw;
    }
  }
  return result;
}

}  // namespace ipcam
