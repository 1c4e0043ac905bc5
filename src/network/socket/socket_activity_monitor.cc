#include "network/socket/socket_activity_monitor.h"

#include <cstdio>

#include "framework/util/ms_clock.h"

namespace {

constexpr std::uint32_t kMsPerSecond = 1000;

// Whole seconds from one NowMs value to a later one.
std::uint32_t SecondsBetween(std::uint64_t from, std::uint64_t to) {
  return (static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from)) / kMsPerSecond;
}

}  // namespace

SocketActivityMonitor::SocketActivityMonitor(std::unique_ptr<koServerShared::RetryAction> retry)
    : retry_(std::move(retry)) {}

void SocketActivityMonitor::Reset() {
  open_time_ = 0;
  last_data_time_ = 0;
  data_seen_ = 0;
  close_logged_ = 1;
  retry_->ClearAttempts();
}

void SocketActivityMonitor::MarkData() {
  last_data_time_ = NowMs();
  data_seen_ = 1;
}

void SocketActivityMonitor::ClearData() {
  data_seen_ = 0;
  last_data_time_ = 0;
}

void SocketActivityMonitor::OnClose() {
  if (data_seen_ != 0) {
    Reset();
  } else if (close_logged_ == 0 && verbose_ != 0) {
    std::printf("Socket[%s] CLOSING with NO DATA TRANSFER\n", name_.c_str());
  }
  close_logged_ = 1;
}

std::string SocketActivityMonitor::BeginAttempt() {
  open_time_ = NowMs();
  retry_->MarkAttempt();
  last_data_time_ = 0;
  close_logged_ = 0;
  std::uint64_t first = 0, last = 0, interval = 0;
  retry_->GetTimes(&first, &last, &interval);
  return "Socket[" + name_ + "] Attempting open at " + std::to_string(SecondsBetween(first, last));
}

bool SocketActivityMonitor::IsActive(std::uint64_t seconds) {
  const std::uint64_t since = last_data_time_ != 0 ? last_data_time_ : open_time_;
  const bool inactive =
      HasElapsed(static_cast<std::uint32_t>(since), static_cast<std::uint32_t>(seconds * kMsPerSecond));
  if (inactive && verbose_ != 0) {
    std::printf("Socket[%s] has detected INACTIVITY after %llu S %s\n", name_.c_str(),
                static_cast<unsigned long long>(seconds), data_seen_ != 0 ? "" : "(no data transferred)");
    std::fflush(stdout);
  }
  return !inactive;
}

bool SocketActivityMonitor::IsRetryReady(std::uint64_t max_seconds) {
  retry_->SetInterval(max_seconds * kMsPerSecond);
  const bool ready = retry_->Check() == koServerShared::RetryResult::kTryNow;
  if (verbose_ != 0) {
    std::uint64_t first = 0, last = 0, interval = 0;
    retry_->GetTimes(&first, &last, &interval);
    if (last == 0) {
      std::printf("Socket[%s] retry = READY - FIRST ATTEMPT\n", name_.c_str());
    } else {
      const std::uint32_t now = NowMs();
      std::printf("Socket[%s] retry = %s, time is %u of %llu, Started %u ago, Max = %llu\n", name_.c_str(),
                  ready ? "READY" : "NOT YET", SecondsBetween(last, now),
                  static_cast<unsigned long long>(interval / kMsPerSecond), SecondsBetween(first, now),
                  static_cast<unsigned long long>(max_seconds));
    }
  }
  return ready;
}
