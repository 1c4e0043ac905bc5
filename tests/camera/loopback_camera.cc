#include "camera/loopback_camera.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace corvane::test {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// "GET /x?a=1 HTTP/1.0" gives "/x?a=1".
std::string TargetOf(std::string_view head) {
  const std::size_t start = head.find(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = head.find(' ', start + 1);
  return std::string(head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Error";
  }
}

}  // namespace

struct LoopbackCamera::Client {
  int fd;
  std::string received;
};

std::string LoopbackCamera::ParamBody(std::initializer_list<std::pair<std::string_view, std::string_view>> params) {
  std::string body;
  for (const auto& [name, value] : params) body.append(name).append("='").append(value).append("'\r\n");
  return body;
}

LoopbackCamera::LoopbackCamera(std::vector<Answer> answers) : answers_(std::move(answers)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("loopback camera: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  wake_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread(&LoopbackCamera::Serve, this);
}

LoopbackCamera::~LoopbackCamera() {
  const std::uint64_t one = 1;
  if (write(wake_, &one, sizeof one) != sizeof one) {
    // The thread then ends only with the process.
  }
  thread_.join();
  close(wake_);
  close(listener_);
}

void LoopbackCamera::SetAnswers(std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void LoopbackCamera::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

std::vector<std::string> LoopbackCamera::heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

std::vector<std::string> LoopbackCamera::targets() const {
  std::vector<std::string> result;
  for (const std::string& head : heads()) result.push_back(TargetOf(head));
  return result;
}

std::size_t LoopbackCamera::requests() const {
  std::lock_guard lock(mutex_);
  return heads_.size();
}

std::string LoopbackCamera::AnswerFor(std::string_view target) {
  std::lock_guard lock(mutex_);
  int status = 404;
  std::string body;
  for (const Answer& answer : answers_) {
    if (!target.starts_with(answer.target_prefix)) continue;
    status = answer.status;
    body = answer.body;
    break;
  }
  return "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void LoopbackCamera::Serve() {
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> polled{{wake_, POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Client& client : clients) polled.push_back({client.fd, POLLIN, 0});
    if (poll(polled.data(), polled.size(), -1) < 0) continue;
    if (polled[0].revents != 0) break;
    if (polled[1].revents & POLLIN) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients.push_back({fd, {}});
    }
    for (std::size_t i = 2; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      Client& client = clients[i - 2];
      char buffer[4096];
      const ssize_t got = recv(client.fd, buffer, sizeof buffer, 0);
      if (got <= 0) {
        close(client.fd);
        client.fd = -1;
        continue;
      }
      const bool had_head = client.received.find(kHeadEnd) != std::string::npos;
      client.received.append(buffer, static_cast<std::size_t>(got));
      const std::size_t head_end = client.received.find(kHeadEnd);
      if (had_head || head_end == std::string::npos) continue;
      const std::string head = client.received.substr(0, head_end + kHeadEnd.size());
      bool silent = false;
      {
        std::lock_guard lock(mutex_);
        heads_.push_back(head);
        silent = silent_;
      }
      if (silent) continue;
      SendAll(client.fd, AnswerFor(TargetOf(head)));
      shutdown(client.fd, SHUT_WR);
      close(client.fd);
      client.fd = -1;
    }
    std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
  }
  for (const Client& client : clients) close(client.fd);
}

}  // namespace corvane::test
