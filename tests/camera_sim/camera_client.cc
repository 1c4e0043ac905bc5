#include "camera_sim/camera_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace corvane::camera_sim::test {

Reply ParseReply(std::string bytes) {
  Reply reply;
  reply.bytes = std::move(bytes);
  const std::size_t head_end = reply.bytes.find("\r\n\r\n");
  // Without the blank line that ends the head, the raw bytes are kept but status stays 0 and
  // headers and body stay empty.
  if (head_end == std::string::npos) return reply;
  std::size_t line_start = 0;
  bool first = true;
  while (line_start < head_end) {
    // This search succeeds for the last header too, because head_end itself points at a "\r\n";
    // line_start then passes head_end and the loop ends.
    const std::size_t line_end = reply.bytes.find("\r\n", line_start);
    const std::string line = reply.bytes.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      first = false;
      // "HTTP/1.0 200" is 12 characters with the code at offset 9; from_chars stops at the space
      // after it.
      if (line.rfind("HTTP/1.", 0) == 0 && line.size() >= 12)
        std::from_chars(line.data() + 9, line.data() + line.size(), reply.status);
      continue;
    }
    const std::size_t colon = line.find(": ");
    // Names keep their case, so Header must be asked with the same spelling, and a repeated header
    // keeps its last value.
    if (colon != std::string::npos) reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  reply.body = reply.bytes.substr(head_end + 4);
  return reply;
}

Connection::Connection(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval guard{10, 0};
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

void Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the test process.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

Reply Connection::Receive() {
  std::string bytes;
  bool reset = false;
  char chunk[4096];
  while (true) {
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      bytes.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // An orderly end and the receive timeout both leave this false. Bytes that arrived before a
    // reset are still parsed.
    reset = n < 0 && errno == ECONNRESET;
    break;
  }
  Reply reply = ParseReply(std::move(bytes));
  reply.reset = reset;
  return reply;
}

bool Connection::OpenAndSilent() const {
  char byte;
  // MSG_PEEK leaves a waiting byte in place for a later Receive.
  const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

Reply Exchange(std::uint16_t port, std::string_view request) {
  Connection connection(port);
  connection.Send(request);
  return connection.Receive();
}

std::string Base64(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // Three bytes become four characters, with '=' for missing ones: "ro" gives the group 0x726f00,
  // the indexes 28, 38 and 60, and so "cm8=".
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const std::size_t left = text.size() - i;
    unsigned group = static_cast<unsigned char>(text[i]) << 16;
    if (left > 1) group |= static_cast<unsigned char>(text[i + 1]) << 8;
    if (left > 2) group |= static_cast<unsigned char>(text[i + 2]);
    encoded += kAlphabet[(group >> 18) & 63];
    encoded += kAlphabet[(group >> 12) & 63];
    encoded += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    encoded += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return encoded;
}

std::string GetRequest(std::string_view target, std::string_view user, std::string_view password) {
  std::string request = "GET " + std::string(target) + " HTTP/1.0\r\n";
  if (!user.empty())
    request += "Authorization: Basic " + Base64(std::string(user) + ":" + std::string(password)) + "\r\n";
  return request + "\r\n";
}

Reply Get(std::uint16_t port, std::string_view target) { return Exchange(port, GetRequest(target)); }

std::vector<std::pair<std::string, std::string>> ParameterLines(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t end = body.find("\r\n", start);
    if (end == std::string::npos) end = body.size();
    const std::string line = body.substr(start, end - start);
    start = end + 2;
    const std::size_t equals = line.find('=');
    // The shortest accepted line is name='' with three characters from the equals sign on; this
    // keeps a single quote from counting as both the opening and the closing one.
    if (equals == std::string::npos || line.size() < equals + 3) {
      lines.emplace_back(line, "<not name='value'>");
      continue;
    }
    const char quote = line[equals + 1];
    if ((quote != '\'' && quote != '"') || line.back() != quote) {
      lines.emplace_back(line, "<not name='value'>");
      continue;
    }
    // For hue='3' the equals sign is at 3 and the size is 7, so the value is 7 - 3 - 3 = 1
    // character from offset 5.
    lines.emplace_back(line.substr(0, equals), line.substr(equals + 2, line.size() - equals - 3));
  }
  return lines;
}

}  // namespace corvane::camera_sim::test
