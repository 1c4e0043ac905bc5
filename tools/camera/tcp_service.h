// One service of the simulated camera: a TCP listener on 127.0.0.1 (or another address) with a thread of its
// own, which runs one poll loop over the listener and the service's connections. The camera runs one such
// service per protocol it speaks (HTTP, RTSP); a subclass speaks the protocol through the hooks below, which
// all run on the service's thread.
//
// A connection's bytes in arrive in `input`; the subclass consumes them, queues bytes in `output`, and says
// when to close. `wake` asks for OnWake at a time (an answer delayed, a frame due); each hook may set it again.
// Peers are tests and benchmarks, so the loop keeps real time.
//
// Another thread reaches the service through Poke, which has OnService run on the service's thread, or through
// Call, which runs a task there and waits for it; there the subclass may close every connection, or stop
// listening for a while (a camera that restarts).
#ifndef CORVANE_TOOLS_CAMERA_TCP_SERVICE_H_
#define CORVANE_TOOLS_CAMERA_TCP_SERVICE_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::camera_sim {

class TcpService {
 public:
  using Clock = std::chrono::steady_clock;

  // What a subclass keeps per connection.
  struct Session {
    virtual ~Session() = default;
  };

  struct Connection {
    int fd = -1;
    std::string input;         // received and not yet consumed
    std::string output;        // still to send
    bool peer_closed = false;  // the peer ended its half: no more input will come
    bool close_after_output = false;
    bool close_now = false;
    bool reset = false;  // close with a reset rather than an orderly end
    Clock::time_point wake = Clock::time_point::max();
    std::unique_ptr<Session> session;
  };

  // At most this many connections at once; more are accepted and closed at once.
  static constexpr std::size_t kMaxConnections = 1000;

  TcpService() = default;
  virtual ~TcpService();
  TcpService(const TcpService&) = delete;
  TcpService& operator=(const TcpService&) = delete;

  // Listens on 127.0.0.1 at `port` (0: a free port) and starts the thread. False with a reason otherwise.
  bool Start(std::uint16_t port, std::string* error) { return Start("127.0.0.1", port, error); }
  // The same on an IPv4 address given in dotted form.
  bool Start(const std::string& address, std::uint16_t port, std::string* error);
  // Ends the thread and closes every connection; an answer not yet sent is dropped. Safe to call twice.
  // A subclass's destructor calls it, so that no hook runs on a half-destroyed object.
  void Stop();
  std::uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }

  // Any thread: OnService runs soon on the service's thread.
  void Poke();
  // Any thread but the service's: runs `task` on the service's thread and returns once it has run (at most
  // kCallWait later). A service that does not run drops the task.
  void Call(std::function<void()> task);
  static constexpr std::chrono::seconds kCallWait{5};

 protected:
  virtual void OnOpen(Connection& connection) = 0;
  // Input grew (or the peer closed: `peer_closed` is set, input may be unchanged).
  virtual void OnInput(Connection& connection) = 0;
  // `wake` has come; it is reset to "never" before the call.
  virtual void OnWake(Connection& connection) = 0;
  // After Poke, and when `service_wake` has come (it is reset to "never" before the call).
  virtual void OnService() {}

  // Service thread only, from the hooks above.
  void ForEachConnection(const std::function<void(Connection&)>& visit);
  // New connections are refused until ResumeListening, which listens again on the same address and port.
  void StopListening();
  bool ResumeListening(std::string* error);
  Clock::time_point service_wake = Clock::time_point::max();

 private:
  bool Listen(std::uint16_t port, std::string* error);
  void Run();
  void Accept();
  void Serve(Connection& connection, short events);
  void Close(Connection& connection);
  void RunCalls();

  int listener_ = -1;
  int stop_event_ = -1;  // an eventfd that ends Run
  int poke_event_ = -1;  // an eventfd that runs OnService
  std::string address_;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread thread_;

  std::mutex calls_mutex_;
  std::condition_variable calls_done_;
  std::deque<std::function<void()>> calls_;
  std::uint64_t calls_asked_ = 0;  // tasks queued, and run
  std::uint64_t calls_run_ = 0;
  bool running_ = false;  // under calls_mutex_: the thread takes tasks
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_TCP_SERVICE_H_
