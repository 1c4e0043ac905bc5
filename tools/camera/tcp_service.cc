/*
 * Runs one poll loop on a thread that owns the connections, so the hooks need no lock for them.
 * Each pass polls, serves the connections it polled, accepts new ones, runs queued calls and
 * OnService, and last removes the connections marked for closing. Other threads share only the
 * call queue, under its mutex, and two eventfds that wake the loop, one to stop it and one to poke
 * it. Stop joins the thread before it touches the connections itself.
 */
#include "camera/tcp_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace corvane::camera_sim {
namespace {

constexpr std::size_t kReadChunk = 65536;

std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

TcpService::~TcpService() { Stop(); }

bool TcpService::Start(const std::string& address, std::uint16_t port, std::string* error) {
  address_ = address;
  if (!Listen(port, error)) return false;
  stop_event_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  poke_event_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_event_ < 0 || poke_event_ < 0) {
    *error = SystemError("eventfd");
    Stop();
    return false;
  }
  {
    std::lock_guard lock(calls_mutex_);
    running_ = true;
  }
  // The thread starts last, once the descriptors it polls exist.
  thread_ = std::thread(&TcpService::Run, this);
  return true;
}

bool TcpService::Listen(std::uint16_t port, std::string* error) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  if (inet_pton(AF_INET, address_.c_str(), &socket_address.sin_addr) != 1) {
    *error = "\"" + address_ + "\" is no IPv4 address";
    return false;
  }
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) {
    *error = SystemError("socket");
    return false;
  }
  const int on = 1;
  // Lets the port be bound again while earlier connections on it linger in TIME_WAIT, as after
  // StopListening.
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t length = sizeof socket_address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&socket_address), sizeof socket_address) != 0 ||
      listen(listener_, 128) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&socket_address), &length) != 0) {
    *error = SystemError((address_ + " port " + std::to_string(port)).c_str());
    close(listener_);
    listener_ = -1;
    return false;
  }
  // The port actually bound: for port 0 the one the system chose, which ResumeListening then asks
  // for again.
  port_ = ntohs(socket_address.sin_port);
  return true;
}

void TcpService::Stop() {
  {
    std::lock_guard lock(calls_mutex_);
    running_ = false;
    calls_.clear();
    // Counts the dropped tasks as run, so that callers waiting in Call return now rather than
    // after kCallWait.
    calls_run_ = calls_asked_;
  }
  calls_done_.notify_all();
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (write(stop_event_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (const auto& connection : connections_) Close(*connection);
  connections_.clear();
  for (int* fd : {&listener_, &stop_event_, &poke_event_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void TcpService::Poke() {
  const std::uint64_t one = 1;
  while (write(poke_event_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void TcpService::Call(std::function<void()> task) {
  std::unique_lock lock(calls_mutex_);
  if (!running_) return;
  calls_.push_back(std::move(task));
  // The ticket is this task's place in the count of all tasks queued; the wait ends when the count
  // run reaches it.
  const std::uint64_t ticket = ++calls_asked_;
  // Released before the poke, as RunCalls takes the same mutex.
  lock.unlock();
  Poke();
  lock.lock();
  calls_done_.wait_for(lock, kCallWait, [&] { return calls_run_ >= ticket; });
}

void TcpService::RunCalls() {
  std::deque<std::function<void()>> calls;
  std::uint64_t asked = 0;
  {
    std::lock_guard lock(calls_mutex_);
    // Takes the whole queue and runs it unlocked, so other threads can queue meanwhile; their
    // later tickets stay above `asked`.
    calls.swap(calls_);
    asked = calls_asked_;
  }
  for (const auto& call : calls) call();
  {
    std::lock_guard lock(calls_mutex_);
    // Stop may have raised the count while the tasks ran, and it must not go back: with 3 asked
    // here and 5 set by Stop, it stays 5.
    calls_run_ = std::max(calls_run_, asked);
  }
  calls_done_.notify_all();
}

void TcpService::ForEachConnection(const std::function<void(Connection&)>& visit) {
  for (const auto& connection : connections_) visit(*connection);
}

void TcpService::StopListening() {
  if (listener_ >= 0) close(listener_);
  listener_ = -1;
}

bool TcpService::ResumeListening(std::string* error) { return listener_ >= 0 || Listen(port_, error); }

void TcpService::Run() {
  std::vector<pollfd> polled;
  while (true) {
    polled.clear();
    polled.push_back({stop_event_, POLLIN, 0});
    polled.push_back({poke_event_, POLLIN, 0});
    polled.push_back({listener_, POLLIN, 0});  // none while not listening: poll skips a negative descriptor
    Clock::time_point next_wake = service_wake;
    for (const auto& connection : connections_) {
      short events = connection->peer_closed ? 0 : POLLIN;
      if (!connection->output.empty()) events |= POLLOUT;
      // A connection that waits for nothing but its wake time is left out, or a hang-up would wake the loop
      // again and again.
      polled.push_back({events != 0 ? connection->fd : -1, events, 0});
      next_wake = std::min(next_wake, connection->wake);
    }
    int timeout = -1;
    if (next_wake != Clock::time_point::max()) {
      // Rounded up, so that 1.2 ms waits 2 ms; rounding down would wake the loop early and spin it
      // until the time came. A time already past gives 0, and a wait over a minute is split into
      // several passes.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_wake - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
    }
    if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) return;
    if (polled[0].revents != 0) return;

    // Connections accepted now are polled from the next pass on.
    constexpr std::size_t kFirstConnection = 3;
    // Entry i + 3 of `polled` belongs to connection i. This holds because connections are appended
    // only by Accept, below, and removed only at the end of the pass.
    const std::size_t served = connections_.size();
    for (std::size_t i = 0; i < served; ++i) Serve(*connections_[i], polled[i + kFirstConnection].revents);
    // The listener is checked again because a hook run by Serve may have stopped listening since
    // the poll.
    if (polled[2].revents != 0 && listener_ >= 0) Accept();
    std::uint64_t pokes = 0;
    // The read sets the eventfd back to zero, without which poll would return at once every time.
    // Pokes that came together are answered by one OnService.
    const bool poked = polled[1].revents != 0 && read(poke_event_, &pokes, sizeof pokes) > 0;
    if (poked) RunCalls();
    if (poked || service_wake <= Clock::now()) {
      // Reset before the hook, so that a new time set in OnService survives.
      service_wake = Clock::time_point::max();
      OnService();
    }
    std::erase_if(connections_, [this](const std::unique_ptr<Connection>& connection) {
      // An orderly close waits until the output has drained; close_now drops what is left.
      if (connection->close_after_output && connection->output.empty()) connection->close_now = true;
      if (!connection->close_now) return false;
      Close(*connection);
      return true;
    });
  }
}

void TcpService::Accept() {
  while (true) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    // Accepted and closed rather than left in the backlog, where it would keep the listener
    // readable and the loop busy.
    if (connections_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The connection is not in the list yet, so ForEachConnection does not visit it from this
    // hook. Its address stays the same when the list grows, so sessions can keep references to it.
    OnOpen(*connection);
    connections_.push_back(std::move(connection));
  }
}

void TcpService::Serve(Connection& connection, short events) {
  if (connection.close_now) return;
  // A hang-up or error is read too, as recv then tells an orderly end (0) from a failure.
  if ((events & (POLLIN | POLLHUP | POLLERR)) != 0 && !connection.peer_closed) {
    char chunk[kReadChunk];
    // One read a pass, so a busy peer cannot hold up the others; poll reports what remains on the
    // next pass.
    const ssize_t received = recv(connection.fd, chunk, sizeof chunk, 0);
    if (received > 0) {
      connection.input.append(chunk, static_cast<std::size_t>(received));
      OnInput(connection);
    } else if (received == 0) {
      connection.peer_closed = true;
      OnInput(connection);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      connection.close_now = true;
      return;
    }
  }
  // Tried without waiting for POLLOUT, so an answer queued by OnInput just above leaves in the
  // same pass. What the socket does not take stays in `output`.
  if (!connection.output.empty() && !connection.close_now) {
    const ssize_t sent = send(connection.fd, connection.output.data(), connection.output.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      connection.output.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      connection.close_now = true;
      return;
    }
  }
  if (connection.wake <= Clock::now() && !connection.close_now) {
    connection.wake = Clock::time_point::max();
    OnWake(connection);
  }
}

void TcpService::Close(Connection& connection) {
  if (connection.fd < 0) return;
  if (connection.reset) {
    // Lingering for zero seconds makes close discard unsent data and send a reset.
    const linger abort{1, 0};
    setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  close(connection.fd);
  connection.fd = -1;
}

}  // namespace corvane::camera_sim
