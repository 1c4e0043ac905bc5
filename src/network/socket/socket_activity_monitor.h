// SocketActivityMonitor: when a media connection was opened, when data last arrived, and when the next
// attempt to open it is allowed under a back-off retry policy.
//
// Its owner (the RTSP input) resets it for a fresh schedule, gates each open with IsRetryReady, begins each
// open with BeginAttempt, marks every frame with MarkData and drops a session that IsActive calls silent.
// Times are NowMs values compared with HasElapsed, so the tests hold across the clock's wrap. The "Socket["
// diagnostic lines go to standard output only when verbose is set. Loop thread only.
#ifndef CORVANE_NETWORK_SOCKET_SOCKET_ACTIVITY_MONITOR_H_
#define CORVANE_NETWORK_SOCKET_SOCKET_ACTIVITY_MONITOR_H_

#include <cstdint>
#include <memory>
#include <string>

#include "framework/util/retry.h"

class SocketActivityMonitor {
 public:
  // The monitor keeps the policy for its life; by default a back-off policy.
  explicit SocketActivityMonitor(
      std::unique_ptr<koServerShared::RetryAction> retry = koServerShared::MakeBackOffRetry());

  // A fresh schedule: no attempt, no data; the next retry test reports a first attempt.
  void Reset();
  // Data arrived now.
  void MarkData();
  void ClearData();
  // The connection closed: a connection that carried data starts a fresh schedule.
  void OnClose();
  // Marks a new attempt and returns "Socket[name] Attempting open at N", N the whole seconds since the
  // first attempt of the schedule.
  std::string BeginAttempt();
  // False once `seconds` have passed without data since the last data or, without data, since the open.
  bool IsActive(std::uint64_t seconds);
  // Whether the policy, with `max_seconds` as its interval, says to try now.
  bool IsRetryReady(std::uint64_t max_seconds);

  void SetVerbose(bool verbose) { verbose_ = verbose ? 1 : 0; }
  void SetName(const std::string& name) { name_ = name; }

  bool data_seen() const { return data_seen_ != 0; }
  const koServerShared::RetryAction& retry() const { return *retry_; }

 private:
  std::uint64_t open_time_ = 0;
  std::uint64_t last_data_time_ = 0;
  std::unique_ptr<koServerShared::RetryAction> retry_;
  std::uint8_t data_seen_ = 0;
  std::uint8_t close_logged_ = 0;
  std::uint8_t verbose_ = 0;
  std::string name_;
};

#endif  // CORVANE_NETWORK_SOCKET_SOCKET_ACTIVITY_MONITOR_H_
