#include "rtsp/session/scripted_rtsp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "platform/select/select_sets.h"

namespace corvane::test {
namespace {

constexpr char kSessionId[] = "5A4D3C2B";

void MakeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return text.substr(start);
}

}  // namespace

ScriptedRtspServer::ScriptedRtspServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
    throw std::runtime_error("bind/listen");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  MakeNonBlocking(listener_);
}

ScriptedRtspServer::~ScriptedRtspServer() {
  DropConnection();
  if (listener_ >= 0) ::close(listener_);
}

void ScriptedRtspServer::SetSdp(std::string sdp) { sdp_ = std::move(sdp); }

int ScriptedRtspServer::AddToSets(fd_set* read, fd_set* write) const {
  FdAdd(listener_, read);
  int highest = listener_;
  if (connection_ >= 0) {
    FdAdd(connection_, read);
    if (!out_.empty()) FdAdd(connection_, write);
    highest = std::max(highest, connection_);
  }
  return highest;
}

void ScriptedRtspServer::Service(const fd_set* read, const fd_set* write) {
  if (FdIsSet(listener_, read)) Accept();
  if (connection_ >= 0 && FdIsSet(connection_, read)) Read();
  if (connection_ >= 0 && (FdIsSet(connection_, write) || !out_.empty())) Flush();
}

void ScriptedRtspServer::Accept() {
  const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  DropConnection();
  connection_ = fd;
}

void ScriptedRtspServer::Read() {
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(connection_, chunk, sizeof chunk, 0);
    if (got > 0) {
      in_.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) DropConnection();
    break;
  }
  while (connection_ >= 0 && TakeOne()) {
  }
}

bool ScriptedRtspServer::TakeOne() {
  if (in_.empty()) return false;
  if (in_[0] == '$') {
    if (in_.size() < 4) return false;
    const std::size_t length = (static_cast<std::uint8_t>(in_[2]) << 8) | static_cast<std::uint8_t>(in_[3]);
    if (in_.size() < 4 + length) return false;
    in_.erase(0, 4 + length);
    ++frames_from_client_;
    return true;
  }
  const std::size_t head_end = in_.find("\r\n\r\n");
  if (head_end == std::string::npos) return false;
  Request request;
  std::istringstream head(in_.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  std::istringstream start(line);
  start >> request.method >> request.uri;
  std::size_t content_length = 0;
  while (std::getline(head, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = Trimmed(line.substr(0, colon));
    request.headers[name] = Trimmed(line.substr(colon + 1));
    if (strcasecmp(name.c_str(), "Content-Length") == 0) content_length = std::stoul(request.headers[name]);
  }
  if (in_.size() < head_end + 4 + content_length) return false;
  request.body = in_.substr(head_end + 4, content_length);
  in_.erase(0, head_end + 4 + content_length);
  requests_.push_back(request);
  Answer(requests_.back());
  return true;
}

void ScriptedRtspServer::Answer(const Request& request) {
  Reply reply;
  if (const auto found = replies_.find(request.method); found != replies_.end()) reply = found->second;
  if (reply.silent) return;
  std::string body = reply.body;
  std::string headers;
  const auto cseq = request.headers.find("CSeq");
  headers += "CSeq: " + (cseq != request.headers.end() ? cseq->second : std::string("0")) + "\r\n";
  if (reply.status == 200 && request.method == "DESCRIBE" && body.empty()) {
    body = sdp_;
    headers += "Content-Type: application/sdp\r\nContent-Base: " + request.uri + "/\r\n";
  }
  if (reply.status == 200 && request.method == "SETUP") {
    if (const auto transport = request.headers.find("Transport"); transport != request.headers.end()) {
      headers += "Transport: " + transport->second + "\r\n";
    }
    if (reply.headers.find("Session:") == std::string::npos) {
      headers += std::string("Session: ") + kSessionId + ";timeout=60\r\n";
    }
  }
  headers += reply.headers;
  if (!body.empty()) headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  SendRaw("RTSP/1.0 " + std::to_string(reply.status) + " " + reply.reason + "\r\n" + headers + "\r\n" + body);
}

void ScriptedRtspServer::SendInterleaved(std::uint8_t channel, const Bytes& packet) {
  std::string frame = {'$', static_cast<char>(channel), static_cast<char>((packet.size() >> 8) & 0xFF),
                       static_cast<char>(packet.size() & 0xFF)};
  frame.append(reinterpret_cast<const char*>(packet.data()), packet.size());
  SendRaw(frame);
}

void ScriptedRtspServer::SendRaw(const std::string& bytes) {
  out_ += bytes;
  Flush();
}

void ScriptedRtspServer::Flush() {
  while (connection_ >= 0 && !out_.empty()) {
    const ssize_t sent = ::send(connection_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      out_.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) DropConnection();
    break;
  }
}

void ScriptedRtspServer::DropConnection() {
  if (connection_ >= 0) ::close(connection_);
  connection_ = -1;
  in_.clear();
  out_.clear();
}

std::vector<std::string> ScriptedRtspServer::methods() const {
  std::vector<std::string> names;
  for (const Request& request : requests_) names.push_back(request.method);
  return names;
}

Bytes RtpPacket(std::uint8_t payload_type, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                const Bytes& payload, const Bytes& extension, std::uint16_t extension_word, std::uint32_t ssrc) {
  Bytes packet;
  const bool has_extension = !extension.empty();
  packet.push_back(static_cast<std::uint8_t>(0x80 | (has_extension ? 0x10 : 0)));
  packet.push_back(static_cast<std::uint8_t>((marker ? 0x80 : 0) | (payload_type & 0x7F)));
  const auto put16 = [&packet](std::uint32_t value) {
    packet.push_back(static_cast<std::uint8_t>(value >> 8));
    packet.push_back(static_cast<std::uint8_t>(value));
  };
  const auto put32 = [&](std::uint32_t value) {
    put16(value >> 16);
    put16(value & 0xFFFF);
  };
  put16(sequence);
  put32(timestamp);
  put32(ssrc);
  if (has_extension) {
    Bytes words = extension;
    while (words.size() % 4 != 0) words.push_back(0);
    put16(extension_word);
    put16(static_cast<std::uint32_t>(words.size() / 4));
    packet.insert(packet.end(), words.begin(), words.end());
  }
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

}  // namespace corvane::test
