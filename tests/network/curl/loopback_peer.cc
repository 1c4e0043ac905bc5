#include "network/curl/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace corvane::test {
namespace {

constexpr std::size_t kReadChunk = 16384;
// How often a reader that waits for TLS bytes looks whether its connection was closed.
constexpr int kPollMs = 100;

// The peer's threads write to sockets that the code under test may have closed: they take EPIPE instead of
// a signal, while the test's own thread keeps the default, so that a SIGPIPE of the code under test ends the
// test.
void BlockSigpipeInThisThread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace

PeerConnection::~PeerConnection() {
  if (tls_ != nullptr) SSL_free(tls_);
  if (fd_ >= 0) close(fd_);
}

bool PeerConnection::Fill() {
  if (closed_) return false;
  char buffer[kReadChunk];
  long n;
  if (tls_ != nullptr) {
    // One TLS session may not be read and written by two threads at once (a tunnel's GET is written from
    // the thread that serves its POST): wait for bytes outside the lock, then read under it.
    if (!WaitReadable()) return false;
    std::lock_guard lock(tls_mutex_);
    n = SSL_read(tls_, buffer, sizeof buffer);
  } else {
    n = recv(fd_, buffer, sizeof buffer, 0);
  }
  if (n <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PeerConnection::WaitReadable() {
  for (;;) {
    {
      std::lock_guard lock(tls_mutex_);
      if (SSL_pending(tls_) > 0) return true;
    }
    if (closed_) return false;
    pollfd watch{fd_, POLLIN, 0};
    const int ready = poll(&watch, 1, kPollMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool PeerConnection::ReadHead(std::string& head) {
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!Fill()) return false;
  }
  head = pending_.substr(0, end + 4);
  pending_.erase(0, end + 4);
  return true;
}

bool PeerConnection::ReadExactly(std::size_t n, std::string& bytes) {
  while (pending_.size() < n) {
    if (!Fill()) return false;
  }
  bytes = pending_.substr(0, n);
  pending_.erase(0, n);
  return true;
}

bool PeerConnection::ReadSome(std::string& bytes) {
  if (pending_.empty() && !Fill()) return false;
  bytes = std::move(pending_);
  pending_.clear();
  return true;
}

bool PeerConnection::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (closed_) return false;
    long n;
    if (tls_ != nullptr) {
      std::lock_guard lock(tls_mutex_);
      n = SSL_write(tls_, bytes.data(), static_cast<int>(bytes.size()));
    } else {
      n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PeerConnection::Close(bool abortive) {
  if (closed_.exchange(true)) return;
  if (abortive) {
    const linger reset{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  // Shut down only: the descriptor closes with the object, so that no other thread's call meets a number
  // that has been given to someone else meanwhile. An abortive end needs the close itself.
  if (abortive) {
    shutdown(fd_, SHUT_RD);
    close(fd_);
    fd_ = -1;
  } else {
    shutdown(fd_, SHUT_RDWR);
  }
}

LoopbackPeer::LoopbackPeer(Handler handler, std::nullptr_t) : handler_(std::move(handler)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = eventfd(0, EFD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || wake_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback listener for the test peer");
  }
  port_ = ntohs(address.sin_port);
}

LoopbackPeer::LoopbackPeer(Handler handler) : LoopbackPeer(std::move(handler), nullptr) {
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackPeer::LoopbackPeer(Handler handler, const Tls& tls) : LoopbackPeer(std::move(handler), nullptr) {
  tls_ = SSL_CTX_new(TLS_server_method());
  if (tls_ == nullptr || SSL_CTX_use_certificate_chain_file(tls_, tls.certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(tls_, tls.key.c_str(), SSL_FILETYPE_PEM) != 1) {
    // The listener constructor has completed: the destructor runs and cleans up.
    throw std::runtime_error("the test peer cannot use its certificate");
  }
  acceptor_ = std::thread([this] { Accept(); });
}

LoopbackPeer::~LoopbackPeer() {
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  if (acceptor_.joinable()) acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& connection : open_) {
      if (!connection->closed_.exchange(true)) shutdown(connection->fd_, SHUT_RDWR);
    }
  }
  for (std::thread& thread : threads_) thread.join();
  close(listener_);
  close(wake_);
  if (tls_ != nullptr) SSL_CTX_free(tls_);
}

std::string LoopbackPeer::Url(std::string_view path) const {
  return std::string(tls_ != nullptr ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackPeer::Accept() {
  BlockSigpipeInThisThread();
  for (;;) {
    pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (poll(watched, 2, -1) < 0) continue;
    if (watched[1].revents != 0) return;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Each write goes out at once, as a camera's would.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    SSL* tls = nullptr;
    if (tls_ != nullptr) {
      tls = SSL_new(tls_);
      SSL_set_fd(tls, fd);
    }
    auto connection = std::make_shared<PeerConnection>(fd, tls);
    std::lock_guard<std::mutex> lock(mutex_);
    open_.push_back(connection);
    threads_.emplace_back([this, connection] { Serve(connection); });
  }
}

void LoopbackPeer::Serve(const std::shared_ptr<PeerConnection>& connection) {
  BlockSigpipeInThisThread();
  if (connection->tls_ != nullptr && SSL_accept(connection->tls_) != 1) {
    ERR_clear_error();
    connection->Close();
    return;
  }
  ++connections_;
  handler_(*connection);
  connection->Close();
}

RefusingPort::RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback port to refuse on");
  }
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() { close(fd_); }

}  // namespace corvane::test
