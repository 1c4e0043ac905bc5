#include "framework/executor/wake_timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

namespace ipcam {
namespace {

// An all-zero expiry would disarm the timer; "at once" is the shortest time that does not.
constexpr long kAtOnceNs = 1;

}  // namespace

WakeTimer::WakeTimer() : fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

WakeTimer::~WakeTimer() {
  if (fd_ >= 0) close(fd_);
}

void WakeTimer::Arm(std::int64_t delay_ms) {
  if (fd_ < 0) return;
  itimerspec expiry{};
  expiry.it_value.tv_sec = static_cast<time_t>(delay_ms / 1000);
  expiry.it_value.tv_nsec = static_cast<long>(delay_ms % 1000) * 1'000'000;
  if (delay_ms <= 0) expiry.it_value = {0, kAtOnceNs};
  armed_ = timerfd_settime(fd_, 0, &expiry, nullptr) == 0;
}

void WakeTimer::Disarm() {
  if (fd_ < 0) return;
  const itimerspec off{};
  timerfd_settime(fd_, 0, &off, nullptr);
  armed_ = false;
}

bool WakeTimer::Drain() {
  if (fd_ < 0) return false;
  std::uint64_t expirations = 0;
  if (read(fd_, &expirations, sizeof expirations) != sizeof expirations || expirations == 0) return false;
  armed_ = false;
  return true;
}

}  // namespace ipcam
