/*
 * Each call looks up one shared pointer: a registered manual clock answers it, otherwise the
 * system clocks do.
 */
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace corvane::clock {
namespace {

std::atomic<ManualClock*> manual{nullptr};

std::int64_t Read(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

std::int64_t SteadyNs() {
  if (ManualClock* m = manual.load(std::memory_order_acquire)) return m->steady_ns();
  return Read(CLOCK_MONOTONIC);
}

std::int64_t WallNs() {
  if (ManualClock* m = manual.load(std::memory_order_acquire)) return m->wall_ns();
  return Read(CLOCK_REALTIME);
}

void Sleep(std::int64_t ns) {
  // Returning here also keeps Sleep from moving a manual clock backwards.
  if (ns <= 0) return;
  if (ManualClock* m = manual.load(std::memory_order_acquire)) {
    m->Advance(ns);
    return;
  }
  // For example, 1'500'000'000 splits into 1 s and 500'000'000 ns.
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // An interrupted nanosleep writes the unslept time back to ts, so the retry waits only for the
  // rest.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

ManualClock::ManualClock(std::int64_t steady_ns, std::int64_t wall_ns) : steady_ns_(steady_ns), wall_ns_(wall_ns) {
  // Pairs with the acquire loads: a thread that sees the pointer also sees both start times.
  manual.store(this, std::memory_order_release);
}

ManualClock::~ManualClock() { manual.store(nullptr, std::memory_order_release); }

void ManualClock::Advance(std::int64_t ns) {
  steady_ns_.fetch_add(ns);
  wall_ns_.fetch_add(ns);
}

}  // namespace corvane::clock
