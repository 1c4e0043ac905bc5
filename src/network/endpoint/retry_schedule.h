// ipcam::RetrySchedule: the time left before the next attempt, from a table of steps (while less than
// `threshold` seconds have passed since the first attempt, retry every `interval` seconds) and a fallback
// delay. Times are signed 64-bit nanosecond counts of one clock, chosen by the caller. Plain value.
#ifndef CORVANE_NETWORK_ENDPOINT_RETRY_SCHEDULE_H_
#define CORVANE_NETWORK_ENDPOINT_RETRY_SCHEDULE_H_

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace ipcam {

class RetrySchedule {
 public:
  // (threshold, interval), both in seconds.
  using Step = std::pair<std::uint32_t, std::uint32_t>;
  // A delay in whole seconds; it must be set: an empty one throws std::bad_function_call when used.
  using Fallback = std::function<std::uint32_t()>;

  // (300, 15) and (3300, 30).
  static const std::vector<Step>& DefaultSteps();

  explicit RetrySchedule(Fallback fallback);
  RetrySchedule(Fallback fallback, std::int32_t first_setting, std::int32_t second_setting, std::vector<Step> steps);

  // The nanoseconds before the next attempt is due, 0 when it is. With steps other than the default ones,
  // every step's interval is first raised to at least the fallback delay (at least 10 s), for good.
  std::int64_t NextDelay(std::int64_t now, std::int64_t start, std::int64_t last_attempt);
  // The computation for the default steps: the first step still ahead caps the fallback delay.
  std::int64_t NextDelayDefault(std::int64_t now, std::int64_t start, std::int64_t last_attempt) const;

  const std::vector<Step>& steps() const { return steps_; }
  std::int32_t first_setting() const { return first_setting_; }
  std::int32_t second_setting() const { return second_setting_; }

 private:
  Fallback fallback_;
  std::int32_t first_setting_ = 13;
  std::int32_t second_setting_ = 60;
  std::vector<Step> steps_;
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_ENDPOINT_RETRY_SCHEDULE_H_
