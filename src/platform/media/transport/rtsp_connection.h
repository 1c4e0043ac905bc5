// The TCP connection that carries one camera's RTSP session: it finds the camera's address, connects without
// blocking, sends what it is given in order, and hands what arrives to its listener, which consumes whole
// pieces and leaves the tail for the next bytes. It knows nothing of RTSP or RTP.
//
// Everything runs inside the environment's scheduler (FdSetTaskScheduler::perform): the socket handler, the
// connect time-out and the report of a failure found outside it (a connect refused at once, a send queue
// that overflowed), which goes out from a task so that no caller is re-entered from its own call.
//
// Nothing blocks, with one exception: a camera named by a host name rather than an address is resolved with
// the system resolver (getaddrinfo), which may wait on DNS. Addresses, the usual case for cameras, are read
// without it.
//
// Every size a peer controls is capped: the receive accumulator holds kReceiveCapacity bytes (the listener
// never leaves more than one interleaved frame or one capped RTSP message behind, so it never fills), the
// send queue kMaxQueuedBytes (a camera that stops reading fails the connection).
//
// Ownership: the transport owns the connection through a shared_ptr; the scheduler's handlers hold weak
// copies, and a handler that is running keeps the connection alive. So the listener may detach, reset or
// destroy its transport from inside any listener call: the bytes it was handed stay valid until it returns,
// and after Detach the listener is never called again. The connection may also outlive its scheduler (its
// transport held on after the session's end): it then only closes its socket.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CONNECTION_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CONNECTION_H_

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/transport/transport.h"

namespace media {

// Why a connection ended. code is the socket error as a negative errno (-ECONNREFUSED, -ETIMEDOUT, ...);
// text is what the camera's operator reads.
struct ConnectionFailure {
  int code = 0;
  std::string text;
  transport::EConnectionErrorCode reason = transport::kClosed;
};

class RtspConnection : public std::enable_shared_from_this<RtspConnection> {
 public:
  class Listener {
   public:
    virtual void OnConnected(RtspConnection& connection) = 0;
    // bytes: everything received and not consumed yet. Returns how many of the leading bytes it consumed.
    virtual std::size_t OnReceived(RtspConnection& connection, std::span<const std::uint8_t> bytes) = 0;
    // The connection is closed; called once, and never after OnFailed.
    virtual void OnFailed(RtspConnection& connection, const ConnectionFailure& failure) = 0;

   protected:
    virtual ~Listener() = default;
  };

  struct Endpoint {
    std::string host;  // an IPv4 or IPv6 address, or a host name
    std::uint16_t port = 0;
    int preferred_family = AF_UNSPEC;  // which of a name's addresses to take first
    int receive_buffer_bytes = 0;      // SO_RCVBUF floor
  };

  static constexpr std::int64_t kConnectTimeoutUs = 10'000'000;
  static constexpr std::size_t kReceiveCapacity = std::size_t{256} * 1024;
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{1024} * 1024;
  // A camera that sends without pause still lets the loop serve the other cameras after this much.
  static constexpr std::size_t kMaxReadPerWake = std::size_t{1024} * 1024;
  // A high-resolution key frame arrives as one burst of about this size.
  static constexpr int kKeyFrameBurstBytes = 1024 * 1024;
  // The send queue's room from the start: a request and the receiver reports of every stream at once.
  static constexpr std::size_t kInitialQueueBytes = 4096;

  // Starts connecting. The listener hears the outcome from the scheduler, never from inside this call.
  static std::shared_ptr<RtspConnection> Open(FdSetTaskScheduler& scheduler, Listener& listener,
                                              const Endpoint& endpoint);
  ~RtspConnection();
  RtspConnection(const RtspConnection&) = delete;
  RtspConnection& operator=(const RtspConnection&) = delete;

  // Queues first and then second, to go out once connected and writable, whole or not at all. False when
  // the connection has ended, or when the queue would outgrow kMaxQueuedBytes (which fails the connection).
  bool Send(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});
  // Ends the connection without a report; the listener is released.
  void Detach();

  bool attached() const { return listener_ != nullptr; }
  // Connecting or connected: not failed and not detached.
  bool open() const { return state_ == State::Connecting || state_ == State::Connected; }
  bool connected() const { return state_ == State::Connected; }
  // The socket, or -1 once closed.
  int descriptor() const { return fd_; }
  // The camera's address; false before the connection is made.
  bool PeerAddress(sockaddr_storage& address, socklen_t& length) const;
  std::size_t queued_bytes() const { return queue_.size() - sent_; }
  std::size_t buffered_bytes() const { return used_; }

 private:
  enum class State { Connecting, Connected, Closed };

  RtspConnection(FdSetTaskScheduler& scheduler, Listener& listener);
  void Start(const Endpoint& endpoint);
  void Watch();
  void OnReady(int conditions);
  void FinishConnect();
  void OnConnectTimeout();
  void ReadAvailable();
  bool Deliver();
  void Flush();
  void Fail(int error, const std::string& text);
  void FailLater(ConnectionFailure failure);
  ConnectionFailure Failure(int error, const std::string& text) const;
  void CloseSocket();
  void CancelReport();

  FdSetTaskScheduler& scheduler_;
  std::weak_ptr<void> scheduler_alive_;
  Listener* listener_;
  State state_ = State::Connecting;
  int fd_ = -1;
  FdSetTaskScheduler::TaskToken timeout_ = 0;
  FdSetTaskScheduler::TaskToken report_ = 0;
  int watched_ = 0;  // the conditions the scheduler watches for
  std::vector<std::uint8_t> queue_;
  std::size_t sent_ = 0;
  std::unique_ptr<std::uint8_t[]> received_;
  std::size_t used_ = 0;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CONNECTION_H_
