// The plug-in's only clocks. Everything that reads the time reads it here, so that a test can replace
// both clocks with a manual one and advance it instead of sleeping through a time-out.
#ifndef CORVANE_PLATFORM_CLOCK_H_
#define CORVANE_PLATFORM_CLOCK_H_

#include <atomic>
#include <cstdint>

namespace corvane::clock {

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC).
std::int64_t SteadyNs();

// Nanoseconds since 1970-01-01T00:00:00 UTC (CLOCK_REALTIME).
std::int64_t WallNs();

// Waits for the given nanoseconds; with a manual clock in place, advances it instead.
void Sleep(std::int64_t ns);

// While an object of this class exists, both clocks stand still except when Advance or Sleep moves them.
// Meant for tests; one at a time. Advance may be called from any thread.
class ManualClock {
 public:
  ManualClock(std::int64_t steady_ns, std::int64_t wall_ns);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void Advance(std::int64_t ns);
  std::int64_t steady_ns() const { return steady_ns_.load(); }
  std::int64_t wall_ns() const { return wall_ns_.load(); }

 private:
  std::atomic<std::int64_t> steady_ns_;
  std::atomic<std::int64_t> wall_ns_;
};

}  // namespace corvane::clock

#endif  // CORVANE_PLATFORM_CLOCK_H_
