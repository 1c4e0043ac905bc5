/*
 * Takes the place of select and nanosleep to measure how long a thread is busy between two waits.
 * Each replacement finds the next definition, marks the start of the wait, calls on and marks its
 * end; the gap from the previous end to this start goes into process-wide atomic counters as one
 * pass. The end mark and the ignore flag are kept per thread, so one thread's wait cannot close a
 * gap that another opened.
 */
#include "bench/loop_timing.h"

#include <dlfcn.h>
#include <sys/select.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>

namespace corvane::bench {
namespace {

using SelectFunction = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
using SleepFunction = int (*)(const timespec*, timespec*);

std::atomic<std::uint64_t> passes{0};
std::atomic<std::uint64_t> slow_passes{0};
std::atomic<std::int64_t> longest_ns{0};
std::atomic<std::int64_t> busy_ns{0};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void CountPass(std::int64_t ns) {
  passes.fetch_add(1, std::memory_order_relaxed);
  busy_ns.fetch_add(ns, std::memory_order_relaxed);
  if (ns > kSlowPassNs) slow_passes.fetch_add(1, std::memory_order_relaxed);
  std::int64_t longest = longest_ns.load(std::memory_order_relaxed);
  // A failed exchange loads the current value into `longest`, so the loop ends as soon as another
  // thread has stored a pass at least as long.
  while (ns > longest && !longest_ns.compare_exchange_weak(longest, ns, std::memory_order_relaxed)) {
  }
}

}  // namespace

PassTimes ReadPassTimes() { return {passes.load(), slow_passes.load(), longest_ns.load(), busy_ns.load()}; }

PassTimes Merge(const PassTimes& a, const PassTimes& b) {
  return {a.passes + b.passes, a.slow_passes + b.slow_passes, std::max(a.longest_ns, b.longest_ns),
          a.busy_ns + b.busy_ns};
}

// Does not touch the threads' end marks: a pass under way at the reset is later counted with its
// whole length.
void ResetPassTimes() {
  passes = 0;
  slow_passes = 0;
  longest_ns = 0;
  busy_ns = 0;
}

namespace {

// The waits of one thread, as they start and end.
struct ThreadWaits {
  bool ignored = false;
  std::int64_t last_end = 0;  // when its last wait ended; 0 before any

  void Start() {
    // A thread's first wait has no earlier end to measure from and counts nothing.
    if (!ignored && last_end != 0) CountPass(NowNs() - last_end);
  }
  void End() { last_end = NowNs(); }
};

thread_local ThreadWaits waits;

template <typename Function>
Function Next(const char* name) {
  // RTLD_NEXT starts the search after this object; a default lookup could find the replacement
  // itself, which would then call itself without end.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void IgnoreThisThread() { waits.ignored = true; }

}  // namespace corvane::bench

// Called by the plug-in's processing loop (see loop_timing.h).
extern "C" __attribute__((visibility("default"))) int select(int count, fd_set* read, fd_set* write, fd_set* except,
                                                             timeval* timeout) {
  using corvane::bench::waits;
  static const auto next = corvane::bench::Next<corvane::bench::SelectFunction>("select");
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  waits.Start();
  const int ready = next(count, read, write, except, timeout);
  // Reading the clock in End may change errno, which the caller needs to tell why its wait failed.
  const int saved_errno = errno;
  waits.End();
  errno = saved_errno;
  return ready;
}

extern "C" __attribute__((visibility("default"))) int nanosleep(const timespec* duration, timespec* left) {
  using corvane::bench::waits;
  static const auto next = corvane::bench::Next<corvane::bench::SleepFunction>("nanosleep");
  if (next == nullptr) {
    errno = ENOSYS;
    return -1;
  }
  waits.Start();
  const int result = next(duration, left);
  const int saved_errno = errno;
  waits.End();
  errno = saved_errno;
  return result;
}
