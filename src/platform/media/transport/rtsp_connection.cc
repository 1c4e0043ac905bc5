#include "platform/media/transport/rtsp_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/media/byte_buffer.h"

namespace media {
namespace {

// An orderly close by the camera is not a socket error; it is reported as a reset.
constexpr int kClosedByCameraError = ECONNRESET;
constexpr char kClosedByCameraText[] = "Connection closed by the camera";

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

std::string ErrorText(int error) { return std::strerror(error); }

// A URI may carry an IPv6 address in brackets (RFC 3986 section 3.2.2).
std::string_view Unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// An address is read without the resolver; only a name goes to getaddrinfo, which may wait on DNS.
int Lookup(const RtspConnection::Endpoint& endpoint, AddressList& found) {
  const std::string host(Unbracketed(endpoint.host));
  const std::string port = std::to_string(endpoint.port);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  int result = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  if (result == EAI_NONAME && !host.empty()) {
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    result = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
  }
  if (result == 0) found.reset(list);
  return result;
}

const addrinfo* Preferred(const addrinfo* list, int family) {
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == family) return entry;
  }
  return list;
}

void SetSocketOptions(int fd, int receive_buffer_floor) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Set before connect, so that the window the camera is offered already has this size.
  const int receive_buffer = std::max(receive_buffer_floor, RtspConnection::kKeyFrameBurstBytes);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
}

}  // namespace

std::shared_ptr<RtspConnection> RtspConnection::Open(FdSetTaskScheduler& scheduler, Listener& listener,
                                                     const Endpoint& endpoint) {
  std::shared_ptr<RtspConnection> connection(new RtspConnection(scheduler, listener));
  connection->Start(endpoint);
  return connection;
}

RtspConnection::RtspConnection(FdSetTaskScheduler& scheduler, Listener& listener)
    : scheduler_(scheduler),
      scheduler_alive_(scheduler.alive_token()),
      listener_(&listener),
      received_(new std::uint8_t[kReceiveCapacity]) {
  queue_.reserve(kInitialQueueBytes);
}

RtspConnection::~RtspConnection() {
  CloseSocket();
  CancelReport();
}

void RtspConnection::Start(const Endpoint& endpoint) {
  AddressList found(nullptr, &freeaddrinfo);
  if (const int result = Lookup(endpoint, found); result != 0) {
    const std::string reason = result == EAI_SYSTEM ? ErrorText(errno) : gai_strerror(result);
    return FailLater({-EHOSTUNREACH, "Cannot resolve " + endpoint.host + ": " + reason, transport::kUnreachable});
  }
  const addrinfo* address = Preferred(found.get(), endpoint.preferred_family);
  fd_ = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd_ < 0) {
    const int error = errno;
    return FailLater(Failure(error, ErrorText(error)));
  }
  SetSocketOptions(fd_, endpoint.receive_buffer_bytes);
  // A non-blocking connect that is interrupted goes on in the background, like one in progress.
  if (connect(fd_, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS && errno != EINTR) {
    const int error = errno;
    return FailLater(Failure(error, ErrorText(error)));
  }
  Watch();
  timeout_ = scheduler_.scheduleDelayedTask(kConnectTimeoutUs, [weak = weak_from_this()] {
    if (const std::shared_ptr<RtspConnection> self = weak.lock()) self->OnConnectTimeout();
  });
}

bool RtspConnection::Send(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  if (!open()) return false;
  const std::size_t length = first.size() + second.size();
  if (length > kMaxQueuedBytes - queued_bytes()) {
    FailLater(Failure(ENOBUFS, "Send queue overflow: the camera takes no data"));
    return false;
  }
  AppendBytes(queue_, first);
  AppendBytes(queue_, second);
  if (connected()) Watch();
  return true;
}

void RtspConnection::Detach() {
  CloseSocket();
  CancelReport();
  state_ = State::Closed;
  listener_ = nullptr;
}

bool RtspConnection::PeerAddress(sockaddr_storage& address, socklen_t& length) const {
  if (!connected()) return false;
  length = sizeof address;
  return getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

// While connecting the socket is watched for writing only: it becomes writable once the connect ends. The
// handler is set once; every later change (writing watched while something is queued) only changes the
// conditions, which costs no allocation.
void RtspConnection::Watch() {
  int conditions = FdSetTaskScheduler::kWritable;
  if (state_ == State::Connected) {
    conditions = FdSetTaskScheduler::kReadable | (queued_bytes() > 0 ? FdSetTaskScheduler::kWritable : 0);
  }
  if (conditions == watched_) return;
  if (watched_ != 0) {
    scheduler_.setSocketConditions(fd_, conditions);
  } else {
    scheduler_.setSocketHandler(fd_, conditions, [weak = weak_from_this()](int ready) {
      if (const std::shared_ptr<RtspConnection> self = weak.lock()) self->OnReady(ready);
    });
  }
  watched_ = conditions;
}

void RtspConnection::OnReady(int conditions) {
  if (state_ == State::Connecting) return FinishConnect();
  if (state_ != State::Connected) return;
  if ((conditions & FdSetTaskScheduler::kReadable) != 0) {
    ReadAvailable();
    if (state_ != State::Connected) return;
  }
  if ((conditions & FdSetTaskScheduler::kWritable) != 0) Flush();
}

void RtspConnection::FinishConnect() {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) return Fail(error, ErrorText(error));
  scheduler_.unscheduleDelayedTask(timeout_);
  state_ = State::Connected;
  Watch();
  listener_->OnConnected(*this);
}

void RtspConnection::OnConnectTimeout() {
  timeout_ = 0;
  if (state_ == State::Connecting) Fail(ETIMEDOUT, ErrorText(ETIMEDOUT));
}

void RtspConnection::ReadAvailable() {
  for (std::size_t total = 0; total < kMaxReadPerWake;) {
    const ssize_t got = recv(fd_, received_.get() + used_, kReceiveCapacity - used_, MSG_DONTWAIT);
    if (got == 0) return Fail(kClosedByCameraError, kClosedByCameraText);
    if (got < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      return Fail(error, ErrorText(error));
    }
    used_ += static_cast<std::size_t>(got);
    total += static_cast<std::size_t>(got);
    if (!Deliver()) return;
  }
}

// False when the connection ended while the listener had the bytes.
bool RtspConnection::Deliver() {
  const std::size_t consumed = std::min(listener_->OnReceived(*this, {received_.get(), used_}), used_);
  if (state_ != State::Connected) return false;
  std::memmove(received_.get(), received_.get() + consumed, used_ - consumed);
  used_ -= consumed;
  // The listener keeps at most one frame or one capped message; a full accumulator means it cannot go on.
  if (used_ == kReceiveCapacity) {
    Fail(ENOBUFS, "Receive buffer overflow: " + std::to_string(used_) + " bytes without a complete message");
    return false;
  }
  return true;
}

void RtspConnection::Flush() {
  while (sent_ < queue_.size()) {
    const ssize_t put = send(fd_, queue_.data() + sent_, queue_.size() - sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
    const int error = put < 0 ? errno : 0;
    if (put > 0) {
      sent_ += static_cast<std::size_t>(put);
    } else if (error == EINTR) {
      continue;
    } else if (put == 0 || error == EAGAIN || error == EWOULDBLOCK) {
      break;
    } else {
      return Fail(error, ErrorText(error));
    }
  }
  if (sent_ == queue_.size()) {
    queue_.clear();
    sent_ = 0;
  } else if (sent_ >= queue_.size() / 2) {
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent_));
    sent_ = 0;
  }
  Watch();
}

ConnectionFailure RtspConnection::Failure(int error, const std::string& text) const {
  transport::EConnectionErrorCode reason = transport::kClosed;
  if (state_ == State::Connecting) reason = error == ECONNREFUSED ? transport::kRefused : transport::kUnreachable;
  return {-error, text, reason};
}

// Inside the scheduler: the listener hears of it now.
void RtspConnection::Fail(int error, const std::string& text) {
  const ConnectionFailure failure = Failure(error, text);
  CloseSocket();
  state_ = State::Closed;
  if (listener_ != nullptr) listener_->OnFailed(*this, failure);
}

// Outside the scheduler: the listener hears of it from a task, not inside its own call.
void RtspConnection::FailLater(ConnectionFailure failure) {
  CloseSocket();
  state_ = State::Closed;
  report_ = scheduler_.scheduleDelayedTask(0, [weak = weak_from_this(), failure = std::move(failure)] {
    const std::shared_ptr<RtspConnection> self = weak.lock();
    if (!self) return;
    self->report_ = 0;
    if (self->listener_ != nullptr) self->listener_->OnFailed(*self, failure);
  });
}

// The owner may keep the connection's transport beyond the scheduler; whatever it had there is gone with it.
void RtspConnection::CloseSocket() {
  const bool scheduler_alive = !scheduler_alive_.expired();
  if (timeout_ != 0 && scheduler_alive) scheduler_.unscheduleDelayedTask(timeout_);
  timeout_ = 0;
  if (fd_ < 0) return;
  if (scheduler_alive) scheduler_.disableSocketHandler(fd_);
  close(fd_);
  fd_ = -1;
  watched_ = 0;
}

void RtspConnection::CancelReport() {
  if (report_ != 0 && !scheduler_alive_.expired()) scheduler_.unscheduleDelayedTask(report_);
  report_ = 0;
}

}  // namespace media
