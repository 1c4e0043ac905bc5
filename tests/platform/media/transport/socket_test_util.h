// What the socket transport tests share: a select loop that pumps one scheduler, and a fake camera on the
// loopback interface that the test scripts from its own thread.
#ifndef CORVANE_TESTS_PLATFORM_MEDIA_TRANSPORT_SOCKET_TEST_UTIL_H_
#define CORVANE_TESTS_PLATFORM_MEDIA_TRANSPORT_SOCKET_TEST_UTIL_H_

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/transport/transport.h"
#include "platform/select/select_sets.h"

namespace media::test {

// A camera's RTSP port. It accepts one connection at a time, sends what the test queued without blocking (so
// that a test sending more than the sockets hold still lets the code under test run), and collects what
// arrives. Service does both; the loop below calls it between passes.
class FakeCamera {
 public:
  // backlog 0 with the queue filled (FillBacklog) makes the next connect wait for an answer that never comes.
  explicit FakeCamera(int family = AF_INET, int backlog = 8);
  ~FakeCamera();
  FakeCamera(const FakeCamera&) = delete;
  FakeCamera& operator=(const FakeCamera&) = delete;

  std::uint16_t port() const { return port_; }
  // Waits up to two seconds for the next connection; false when none came.
  bool Accept();
  // Connects to the listener itself until its accept queue is full.
  void FillBacklog();

  void Send(std::string_view bytes);
  void Send(std::span<const std::uint8_t> bytes);
  // Sends what was queued, one piece of at most piece_bytes per Service, for splits at chosen places.
  void set_piece_bytes(std::size_t bytes) { piece_bytes_ = bytes; }
  // Stops reading, so that the transport's writes back up.
  void set_reading(bool reading) { reading_ = reading; }
  void Service();
  void Close();

  std::size_t unsent() const { return outgoing_.size() - sent_; }
  const std::string& received() const { return received_; }
  // The transport closed its end.
  bool saw_close() const { return saw_close_; }
  int connections() const { return connections_; }

 private:
  int listener_ = -1;
  int connection_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
  int family_;
  std::string outgoing_;
  std::size_t sent_ = 0;
  std::size_t piece_bytes_ = 0;  // 0: as much as the socket takes
  bool reading_ = true;
  std::string received_;
  bool saw_close_ = false;
  int connections_ = 0;
};

// One scheduler and its environment, pumped as the session driver pumps them.
class SocketLoop {
 public:
  SocketLoop();
  ~SocketLoop();
  SocketLoop(const SocketLoop&) = delete;
  SocketLoop& operator=(const SocketLoop&) = delete;

  UsageEnvironment& env() { return *env_; }
  FdSetTaskScheduler& scheduler() { return *scheduler_; }

  // One pass: fdset, select for at most timeout_ms, perform; then the between-passes work.
  void Pass(int timeout_ms = 5);
  // Passes until done() holds, at most max_passes of them; whether it held.
  bool RunUntil(const std::function<bool()>& done, int max_passes = 1000);
  // Runs after every pass (the fake camera's Service, a check of a bound).
  std::function<void()> between;

 private:
  std::unique_ptr<FdSetTaskScheduler> scheduler_;
  UsageEnvironment* env_;
  corvane::SelectSets sets_;
  int highest_ = -1;
};

// What a transport reported through its two callbacks.
struct Reports {
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::pair<transport::EConnectionStatus, transport::EConnectionErrorCode>> statuses;

  transport::ErrorCallback OnError() {
    return [this](int code, const std::string& text) { errors.emplace_back(code, text); };
  }
  transport::StatusCallback OnStatus() {
    return [this](transport::EConnectionStatus status, transport::EConnectionErrorCode error) {
      statuses.emplace_back(status, error);
    };
  }
};

// A port on the loopback interface that nothing listens on.
std::uint16_t UnusedPort();

// Keeps every descriptor below 1024 busy (raising the soft limit when needed), so that the next sockets are
// numbered above what a plain fd_set holds. ok() is false when the limit cannot be raised.
class HighDescriptors {
 public:
  HighDescriptors();
  ~HighDescriptors();
  HighDescriptors(const HighDescriptors&) = delete;
  HighDescriptors& operator=(const HighDescriptors&) = delete;
  bool ok() const { return ok_; }

 private:
  std::vector<int> fillers_;
  bool ok_ = false;
};

}  // namespace media::test

#endif  // CORVANE_TESTS_PLATFORM_MEDIA_TRANSPORT_SOCKET_TEST_UTIL_H_
