/*
 * Runs an HTTP peer on one background thread, whose loop polls a wake descriptor, the listening
 * socket and the open connections together. A connection first collects bytes, then has its
 * request head recorded and a response prepared with a due time, and is closed once answered. The
 * recorded heads are shared with the test's threads under the mutex, while the client list belongs
 * to the loop and needs no lock. The socket must be listening and the wake descriptor made before
 * the thread starts, and the destructor joins the thread before it closes either.
 */
#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvane::test {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// send may take only part of the bytes, so the loop goes on with the rest. MSG_NOSIGNAL turns a
// peer that has gone into an error return instead of a SIGPIPE that would end the test process.
void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

}  // namespace

struct LoopbackHttpServer::Client {
  int fd;
  std::string received;
  std::string response;
  // Empty until a response is ready; without it a connection adds no poll timeout and is never
  // answered.
  std::optional<SteadyTime> answer_at;
};

std::string LoopbackHttpServer::OkResponse(std::string_view body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

LoopbackHttpServer::LoopbackHttpServer() : LoopbackHttpServer(Options{}) {}

LoopbackHttpServer::LoopbackHttpServer(Options options) : options_(std::move(options)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one and getsockname reads it back into this
  // struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("loopback HTTP server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  wake_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread(&LoopbackHttpServer::Serve, this);
}

LoopbackHttpServer::~LoopbackHttpServer() {
  const std::uint64_t one = 1;
  if (write(wake_, &one, sizeof one) != sizeof one) {
    // The thread then ends only with the process; nothing better is possible here.
  }
  thread_.join();
  close(wake_);
  close(listener_);
}

std::string LoopbackHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(heads_.size());
}

std::vector<std::string> LoopbackHttpServer::request_heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void LoopbackHttpServer::Serve() {
  std::vector<Client> clients;
  for (;;) {
    // Slots 0 and 1 are fixed, so clients[i] sits at polled[i + 2]. A connection accepted below is
    // appended after this list is built and is first polled in the next round.
    std::vector<pollfd> polled{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Client& client : clients) polled.push_back({client.fd, POLLIN, 0});

    int timeout_ms = -1;
    const SteadyTime now = std::chrono::steady_clock::now();
    for (const Client& client : clients) {
      if (!client.answer_at) continue;
      // Rounded up: with 0.4 ms left, rounding down would give 0 and make poll spin until the
      // answer is due.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*client.answer_at - now).count();
      const int wait = static_cast<int>(std::max<decltype(left)>(left, 0));
      timeout_ms = timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
    }
    if (poll(polled.data(), polled.size(), timeout_ms) < 0) continue;
    if (polled[0].revents != 0) break;

    if (polled[1].revents & POLLIN) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back({fd, {}, {}, {}});
    }
    for (std::size_t i = 2; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Client& client = clients[i - 2];
      char buffer[4096];
      const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        close(client.fd);
        // Only marked here, because erasing now would shift the clients that the remaining poll
        // slots refer to.
        client.fd = -1;
        continue;
      }
      // Checked before appending, so a head is recorded once and later bytes, such as a body, are
      // read but trigger nothing.
      const bool had_head = client.received.find(kHeadEnd) != std::string::npos;
      client.received.append(buffer, static_cast<std::size_t>(got));
      const std::size_t head_end = client.received.find(kHeadEnd);
      if (had_head || head_end == std::string::npos) continue;
      const std::string head = client.received.substr(0, head_end + kHeadEnd.size());
      {
        // The lock ends before respond is called, so that function may itself call requests() or
        // request_heads(), which already include this head.
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
      }
      std::optional<std::string> response;
      if (options_.respond)
        response = options_.respond(head);
      else if (options_.answer)
        response = options_.response;
      if (!response) continue;
      client.response = std::move(*response);
      client.answer_at = std::chrono::steady_clock::now() + options_.delay;
    }
    // The clock is read again so that an answer with no delay goes out in the round that received
    // its head.
    const SteadyTime after = std::chrono::steady_clock::now();
    for (Client& client : clients) {
      if (client.fd < 0 || !client.answer_at || *client.answer_at > after) continue;
      SendAll(client.fd, client.response);
      shutdown(client.fd, SHUT_WR);
      close(client.fd);
      client.fd = -1;
    }
    std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
  }
  for (const Client& client : clients) close(client.fd);
}

}  // namespace corvane::test
