#include "framework/util/retry.h"

#include "framework/util/ms_clock.h"

namespace koServerShared {
namespace {

constexpr std::uint64_t kShortIntervalMs = 15'000;
constexpr std::uint64_t kShortPhaseMs = 300'000;
constexpr std::uint64_t kMediumIntervalMs = 60'000;
constexpr std::uint64_t kMediumPhaseMs = 3'600'000;

bool Elapsed(std::uint64_t start, std::uint64_t limit) {
  return HasElapsed(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(limit));
}

// The interval that applies at this point of an episode.
std::uint64_t BackOffInterval(std::uint64_t interval, std::uint64_t first_attempt) {
  if (interval <= kShortIntervalMs) return interval;
  if (!Elapsed(first_attempt, kShortPhaseMs)) return kShortIntervalMs;
  if (interval > kMediumIntervalMs && !Elapsed(first_attempt, kMediumPhaseMs)) return kMediumIntervalMs;
  return interval;
}

}  // namespace

RetryAction::RetryAction(std::uint64_t interval, std::uint64_t limit) : interval_(interval), limit_(limit) {}

RetryResult RetryAction::Check() {
  return Elapsed(first_attempt_, limit_) ? RetryResult::kGiveUp : RetryResult::kNothing;
}

void RetryAction::MarkAttempt() {
  const std::uint32_t now = NowMs();
  if (first_attempt_ == 0) first_attempt_ = now;
  last_attempt_ = now;
}

void RetryAction::Restart() {
  last_attempt_ = 0;
  first_attempt_ = NowMs();
}

void RetryAction::ClearAttempts() {
  first_attempt_ = 0;
  last_attempt_ = 0;
}

void RetryAction::GetTimes(std::uint64_t* first_attempt, std::uint64_t* last_attempt,
                           std::uint64_t* interval_used) const {
  *first_attempt = first_attempt_;
  *last_attempt = last_attempt_;
  *interval_used = interval_used_;
}

RetryResult PeriodicRetry::Check() {
  if (const RetryResult base = RetryAction::Check(); base != RetryResult::kNothing) return base;
  return Elapsed(last_attempt_, interval_) ? RetryResult::kTryNow : RetryResult::kWait;
}

RetryResult BackOffRetry::Check() {
  if (last_attempt_ == 0) return RetryResult::kTryNow;
  interval_used_ = BackOffInterval(interval_, first_attempt_);
  return Elapsed(last_attempt_, interval_used_) ? RetryResult::kTryNow : RetryResult::kWait;
}

std::unique_ptr<PeriodicRetry> MakePeriodicRetry(std::uint64_t interval, std::uint64_t limit) {
  return std::make_unique<PeriodicRetry>(interval, limit);
}

std::unique_ptr<BackOffRetry> MakeBackOffRetry() { return std::make_unique<BackOffRetry>(0, 0); }

}  // namespace koServerShared
