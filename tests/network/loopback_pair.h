// Real TCP sockets on 127.0.0.1 for the network tests: a listener on a port of the system's choosing, and a
// connected pair whose client end goes to the code under test while the test plays the peer.
#ifndef CORVANE_TESTS_NETWORK_LOOPBACK_PAIR_H_
#define CORVANE_TESTS_NETWORK_LOOPBACK_PAIR_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane::test {

// Waits (up to 5 s) until the descriptor has input or a pending close.
inline bool WaitReadable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return poll(&readable, 1, 5000) == 1;
}

class LoopbackListener {
 public:
  LoopbackListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("loopback listener: cannot listen");
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Waits (up to 5 s) for a connection and accepts it; -1 when none came.
  int Accept() const {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 5000) != 1) return -1;
    return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A connected pair; the client end is non-blocking, the server end blocking.
class LoopbackPair {
 public:
  LoopbackPair() {
    client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener_.port());
    // In progress on a non-blocking socket: the poll below sees it complete.
    (void)connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    server_ = listener_.Accept();
    pollfd writable{client_, POLLOUT, 0};
    if (server_ < 0 || poll(&writable, 1, 5000) != 1) throw std::runtime_error("loopback pair: no connection");
  }
  ~LoopbackPair() {
    CloseClient();
    CloseServer();
  }
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  int client() const { return client_; }
  int server() const { return server_; }
  // Hands the client end to the code under test, which closes it.
  int ReleaseClient() {
    const int fd = client_;
    client_ = -1;
    return fd;
  }
  void CloseClient() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }
  void CloseServer() {
    if (server_ >= 0) close(server_);
    server_ = -1;
  }

  void PeerWrite(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t sent = send(server_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) throw std::runtime_error("loopback pair: peer write failed");
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }
  // Reads exactly `count` bytes at the peer (up to 5 s).
  std::string PeerRead(std::size_t count) const {
    std::string bytes;
    while (bytes.size() < count) {
      pollfd readable{server_, POLLIN, 0};
      if (poll(&readable, 1, 5000) != 1) break;
      char chunk[4096];
      const ssize_t got = recv(server_, chunk, std::min(sizeof(chunk), count - bytes.size()), 0);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }

 private:
  LoopbackListener listener_;
  int client_ = -1;
  int server_ = -1;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_LOOPBACK_PAIR_H_
