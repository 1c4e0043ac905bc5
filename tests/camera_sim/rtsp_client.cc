/*
 * Speaks RTSP to the camera over one TCP connection on loopback and sorts what arrives. Receive
 * alone reads the socket and appends to buffer_; TakeFrame and TakeReply cut complete pieces off
 * its front, told apart by the $ that opens an interleaved frame. Packets that arrive while
 * Request waits for its reply are kept in packets_ for NextPacket. H264Units and AnnexBUnits both
 * produce units without start codes, one from packets and one from a byte stream, so their results
 * can be compared.
 */
#include "camera_sim/rtsp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "camera_sim/camera_client.h"

namespace corvane::camera_sim::test {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Reads count bytes, most significant first: 0x01 0xF4 gives 500. Callers check beforehand that
// the bytes are there, and more than four would not fit the result.
std::uint32_t Big(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string Lower(std::string text) {
  // Changes ASCII letters only and does not depend on the locale.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

std::optional<RtpPacket> ParseRtp(std::string_view bytes) {
  // The fixed header takes 12 bytes, and the top two bits of the first one hold the version, which
  // must be 2.
  if (bytes.size() < 12 || (static_cast<unsigned char>(bytes[0]) >> 6) != 2) return std::nullopt;
  RtpPacket packet;
  const auto first = static_cast<unsigned char>(bytes[0]);
  const auto second = static_cast<unsigned char>(bytes[1]);
  packet.marker = (second & 0x80) != 0;
  packet.payload_type = second & 0x7f;
  packet.sequence = static_cast<std::uint16_t>(Big(bytes, 2, 2));
  packet.timestamp = Big(bytes, 4, 4);
  packet.ssrc = Big(bytes, 8, 4);
  // The low four bits count the contributing sources of 4 bytes each, so two of them move the
  // start to 12 + 8 = 20.
  std::size_t at = 12 + 4 * static_cast<std::size_t>(first & 0x0f);
  if ((first & 0x10) != 0) {
    if (bytes.size() < at + 4) return std::nullopt;
    // The length field counts 32-bit words after the extension's own 4-byte header: 3 means 4 + 12
    // = 16 bytes. The header stays part of packet.extension.
    const std::size_t length = 4 + 4 * Big(bytes, at + 2, 2);
    if (bytes.size() < at + length) return std::nullopt;
    packet.extension = bytes.substr(at, length);
    at += length;
  }
  // A source count larger than the packet ends here; substr would throw for a start past the end.
  if (bytes.size() < at) return std::nullopt;
  packet.payload = bytes.substr(at);
  return packet;
}

void H264Units::Add(const RtpPacket& packet) {
  const std::string& payload = packet.payload;
  if (payload.empty()) return;
  const auto indicator = static_cast<unsigned char>(payload[0]);
  // Type 28 marks a fragment of a larger unit; a payload of another type is stored whole.
  if ((indicator & 0x1f) != 28) {
    units_.push_back(payload);
    return;
  }
  if (payload.size() < 2) return;
  const auto header = static_cast<unsigned char>(payload[1]);
  // The start bit opens a new unit, whose first byte is put together from the upper three bits of
  // the indicator and the type in the fragment header: 0x7C and 0x85 give 0x65.
  if ((header & 0x80) != 0) fragment_ = std::string(1, static_cast<char>((indicator & 0xe0) | (header & 0x1f)));
  fragment_ += payload.substr(2);
  // The end bit completes the unit, and only then does it appear in units_.
  if ((header & 0x40) != 0) units_.push_back(std::move(fragment_));
}

std::vector<std::string> AnnexBUnits(std::string_view stream) {
  std::vector<std::string> units;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i + 3 <= stream.size(); ++i) {
    // The length is given because the literal starts with zero bytes, which would otherwise end it
    // at once.
    if (stream.substr(i, 3) != std::string_view("\0\0\1", 3)) continue;
    if (start != std::string_view::npos) {
      // Zeros before a start code belong to its longer form or to padding and not to the unit. In
      // 65 88 00 00 00 01 the match is at 3, and end goes back to 2, which leaves 65 88.
      std::size_t end = i;
      while (end > start && stream[end - 1] == '\0') --end;
      units.emplace_back(stream.substr(start, end - start));
    }
    start = i + 3;
  }
  // The last unit has no start code after it and runs to the end; a stream without a start code
  // gives no units.
  if (start != std::string_view::npos) units.emplace_back(stream.substr(start));
  return units;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Drops parameters after the identifier: "abc;timeout=60" gives "abc", and a header without a
// semicolon comes back whole.
std::string SessionId(const std::string& header) { return header.substr(0, header.find(';')); }

std::string BasicAuthorizationLine(std::string_view user, std::string_view password) {
  return "Authorization: Basic " + Base64(std::string(user) + ":" + std::string(password));
}

RtspClient::RtspClient(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    // The mark for no connection: SendRaw then sends nothing, Receive reports kClosed and the
    // destructor closes nothing.
    fd_ = -1;
  }
  port_ = port;
}

RtspClient::~RtspClient() {
  if (fd_ >= 0) close(fd_);
}

std::string RtspClient::Url(std::string_view path) const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

void RtspClient::SendRaw(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL keeps a connection closed by
    // the camera from ending the test process with SIGPIPE.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

RtspReply RtspClient::Request(const std::string& method, const std::string& url,
                              const std::vector<std::string>& headers, const std::string& body,
                              std::chrono::milliseconds limit) {
  std::string request = method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(++cseq_) + "\r\n";
  for (const std::string& header : headers) request += header + "\r\n";
  if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  SendRaw(request);
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    // Frames come off first, because TakeReply does not look behind a $ at the front of the
    // buffer.
    while (TakeFrame()) {
    }
    if (auto reply = TakeReply()) {
      // A reply with another CSeq is not waited past: the caller gets a default RtspReply, as on a
      // timeout or a closed connection.
      if (reply->Header("cseq") != std::to_string(cseq_)) return {};
      return *reply;
    }
    if (Receive(deadline) != Fill::kData) return {};
  }
}

std::optional<RtpPacket> RtspClient::NextPacket(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (packets_.empty()) {
    if (TakeFrame()) continue;
    // A reply in front of the next frame is taken and dropped, since the frame could not be
    // reached otherwise. An incomplete one needs more data first.
    if (!buffer_.empty() && buffer_.front() != '$') {
      if (!TakeReply()) {
        if (Receive(deadline) != Fill::kData) return std::nullopt;
      }
      continue;
    }
    if (Receive(deadline) != Fill::kData) return std::nullopt;
  }
  RtpPacket packet = std::move(packets_.front());
  packets_.pop_front();
  return packet;
}

ConnectionEnd RtspClient::WaitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    // Only the end of the connection matters here, so whatever was received is thrown away.
    buffer_.clear();
    switch (Receive(deadline)) {
      case Fill::kData: continue;
      case Fill::kTimeout: return ConnectionEnd::kOpen;
      case Fill::kClosed: return ConnectionEnd::kClosed;
      case Fill::kReset: return ConnectionEnd::kReset;
    }
  }
}

bool RtspClient::SilentFor(std::chrono::milliseconds limit) {
  const std::size_t before = buffer_.size();
  // Looks only at new data; bytes already waiting in buffer_ do not count as a break of the
  // silence.
  return Receive(SteadyClock::now() + limit) == Fill::kTimeout && buffer_.size() == before;
}

RtspClient::Fill RtspClient::Receive(SteadyClock::time_point deadline) {
  if (fd_ < 0) return Fill::kClosed;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  pollfd polled{fd_, POLLIN, 0};
  // The remaining time is held at 0 or more, because a negative timeout would make poll wait
  // without limit. At 0 it still reports data that is already there.
  if (poll(&polled, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return Fill::kTimeout;
  char chunk[65536];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n > 0) {
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return Fill::kData;
  }
  // A connection reset is told apart from an orderly close; other receive errors count as closed.
  return n < 0 && errno == ECONNRESET ? Fill::kReset : Fill::kClosed;
}

bool RtspClient::TakeFrame() {
  if (buffer_.size() < 4 || buffer_.front() != '$') return false;
  const std::size_t length = Big(buffer_, 2, 2);
  // The 4-byte head holds the $, the channel and the length. An incomplete frame stays in the
  // buffer until Receive brings the rest.
  if (buffer_.size() < 4 + length) return false;
  if (auto packet = ParseRtp(std::string_view(buffer_).substr(4, length))) {
    packet->channel = static_cast<std::uint8_t>(buffer_[1]);
    packets_.push_back(std::move(*packet));
  }
  // Also removes a frame that ParseRtp turned down, so that it cannot block what follows. A length
  // of 200 takes away 204 bytes.
  buffer_.erase(0, 4 + length);
  return true;
}

std::optional<RtspReply> RtspClient::TakeReply() {
  if (buffer_.empty() || buffer_.front() == '$') return std::nullopt;
  const std::size_t head_end = buffer_.find("\r\n\r\n");
  if (head_end == std::string::npos) return std::nullopt;
  RtspReply reply;
  std::istringstream head(buffer_.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  // The status starts after the nine characters of "RTSP/1.0 ", and the conversion stops at the
  // blank behind the number.
  if (line.rfind("RTSP/1.0 ", 0) == 0) std::from_chars(line.data() + 9, line.data() + line.size(), reply.status);
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(": ");
    // Names are stored in lower case, which is why callers ask for "cseq" and "www-authenticate".
    // If a name is repeated, the last line wins.
    if (colon != std::string::npos) reply.headers[Lower(line.substr(0, colon))] = line.substr(colon + 2);
  }
  const std::string length_text = reply.Header("content-length");
  std::size_t length = 0;
  // A text that is no number leaves the length at 0, and the reply then has no body.
  std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
  // Nothing has been taken from buffer_ yet, so a reply with an incomplete body is simply parsed
  // again after more data has come.
  if (buffer_.size() < head_end + 4 + length) return std::nullopt;
  reply.body = buffer_.substr(head_end + 4, length);
  buffer_.erase(0, head_end + 4 + length);
  return reply;
}

}  // namespace corvane::camera_sim::test
