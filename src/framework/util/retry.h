// When a dropped media connection may try again.
//
// A policy keeps the time of the first and the last attempt of the current episode as NowMs values (0 for
// none) and answers Check with what to do now. Each object belongs to one connection and is used only on the
// processing-loop thread.
#ifndef CORVANE_FRAMEWORK_UTIL_RETRY_H_
#define CORVANE_FRAMEWORK_UTIL_RETRY_H_

#include <cstdint>
#include <memory>

namespace koServerShared {

enum class RetryResult : int {
  kNothing = 0,  // only the base class answers this
  kTryNow = 1,
  kWait = 2,
  kGiveUp = 3,
};

// Times are u64 milliseconds; only their low 32 bits take part in clock arithmetic.
class RetryAction {
 public:
  // `interval` between attempts; `limit`: give up this long after the first attempt.
  RetryAction(std::uint64_t interval, std::uint64_t limit);
  virtual ~RetryAction() = default;

  // Gives up once the limit has passed since the first attempt (at once with a limit of 0); else kNothing.
  virtual RetryResult Check();

  // Records an attempt; the first one of an episode also starts the episode's clock.
  void MarkAttempt();
  // Starts a new episode now: the next check says "try now".
  void Restart();
  // Forgets both attempt times, so the next check of a back-off policy says "try now" and its phases count
  // from the next attempt.
  void ClearAttempts();
  void SetInterval(std::uint64_t interval) { interval_ = interval; }
  void GetTimes(std::uint64_t* first_attempt, std::uint64_t* last_attempt, std::uint64_t* interval_used) const;

 protected:
  std::uint64_t first_attempt_ = 0;
  std::uint64_t last_attempt_ = 0;
  std::uint64_t interval_;
  std::uint64_t limit_;
  std::uint64_t interval_used_ = 0;
};

// Tries every `interval` ms until the base class gives up.
class PeriodicRetry : public RetryAction {
 public:
  using RetryAction::RetryAction;
  RetryResult Check() override;
};

// Never gives up. An interval above 15 s is shortened to 15 s for the first 5 minutes of an episode and, when
// it is above 60 s, to 60 s until the first hour has passed. With the default connect interval of 300 s a
// dropped stream retries every 15 s, then every 60 s, then every 300 s.
class BackOffRetry : public RetryAction {
 public:
  using RetryAction::RetryAction;
  RetryResult Check() override;
};

std::unique_ptr<PeriodicRetry> MakePeriodicRetry(std::uint64_t interval, std::uint64_t limit);

// With interval 0 and limit 0; the owner sets the interval.
std::unique_ptr<BackOffRetry> MakeBackOffRetry();

}  // namespace koServerShared

#endif  // CORVANE_FRAMEWORK_UTIL_RETRY_H_
