#include "network/endpoint/retry_schedule.h"

#include <algorithm>

namespace ipcam {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::uint32_t kMinimumDelaySeconds = 10;

std::int64_t Ns(std::uint32_t seconds) { return static_cast<std::int64_t>(seconds) * kNsPerSecond; }

// What is left of `delay` after `since`, or 0.
std::int64_t Remaining(std::int64_t delay, std::int64_t since) { return delay >= since ? delay - since : 0; }

}  // namespace

const std::vector<RetrySchedule::Step>& RetrySchedule::DefaultSteps() {
  static const std::vector<Step> steps = {{300, 15}, {3300, 30}};
  return steps;
}

RetrySchedule::RetrySchedule(Fallback fallback) : fallback_(std::move(fallback)), steps_(DefaultSteps()) {}

RetrySchedule::RetrySchedule(Fallback fallback, std::int32_t first_setting, std::int32_t second_setting,
                             std::vector<Step> steps)
    : fallback_(std::move(fallback)),
      first_setting_(first_setting),
      second_setting_(second_setting),
      steps_(std::move(steps)) {}

std::int64_t RetrySchedule::NextDelayDefault(std::int64_t now, std::int64_t start, std::int64_t last_attempt) const {
  const std::int64_t elapsed = now - start;
  std::uint32_t delay = fallback_();
  for (const auto& [threshold, interval] : steps_) {
    if (Ns(threshold) > elapsed && interval != 0) {
      delay = std::min(delay, interval);
      break;
    }
  }
  return Remaining(Ns(delay), now - last_attempt);
}

std::int64_t RetrySchedule::NextDelay(std::int64_t now, std::int64_t start, std::int64_t last_attempt) {
  if (steps_ == DefaultSteps()) return NextDelayDefault(now, start, last_attempt);
  const std::uint32_t base = std::max(fallback_(), kMinimumDelaySeconds);
  if (steps_.empty()) return Ns(base);
  for (auto& step : steps_) step.second = std::max(step.second, base);

  const std::int64_t elapsed = now - start;
  std::uint32_t delay = base;
  for (const auto& [threshold, interval] : steps_) {
    if (threshold == 0 || Ns(threshold) > elapsed) {
      delay = interval != 0 ? interval : base;
      break;
    }
  }
  return Remaining(Ns(delay), now - last_attempt);
}

}  // namespace ipcam
