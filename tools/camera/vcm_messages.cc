/*
 * Turns the bytes of the tunnel's upward connection into requests, and replies into frames for the
 * downward one. Input passes through two steps: ReadUpwardFrame cuts one frame off the front and
 * decodes it, then ParseVcmRequest splits the text into name, version and headers. Neither keeps
 * state between calls, so the caller holds the bytes and removes what was consumed.
 */
#include "camera/vcm_messages.h"

#include <cstdint>

#include "camera/basic_authorization.h"
#include "camera/frame_header.h"

namespace corvane::camera_sim {
namespace {

struct StatusText {
  int status;
  const char* text;
};

// VcmStatusText takes the first match, so the order is free but a status should stand here once.
constexpr StatusText kStatusTexts[] = {
    {200, "OK"},
    {400, "syntax error"},
    {401, "insufficient information in request"},
    {402, "bad sequence in request"},
    {410, "not authorized"},
    {411, "unsupported audio mode"},
    {412, "audio upstream channel occupied"},
    {420, "UDP not supported"},
    {421, "no HTTP socket"},
    {422, "UDP not established"},
    {430, "unsupported audio codec"},
    {431, "unsupported video codec"},
    {440, "mismatch in setup information"},
    {500, "internal server error"},
    {501, "service unavailable"},
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// The first of several equal names wins. The pointer leads into headers and holds only while that
// vector is unchanged.
const std::string* VcmRequest::Header(std::string_view header) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, header)) return &value;
  }
  return nullptr;
}

VcmFrameReading ReadUpwardFrame(std::string_view received) {
  VcmFrameReading reading;
  if (received.size() < 2) return reading;
  // The casts keep bytes from 0x80 up from turning negative where char is signed. Bytes 0x01 0x04
  // give 260, so the frame is complete at 262 bytes.
  const std::size_t length =
      std::size_t{static_cast<unsigned char>(received[0])} << 8 | static_cast<unsigned char>(received[1]);
  if (received.size() < 2 + length) return reading;
  auto text = DecodeBase64(received.substr(2, length));
  if (!text) {
    // consumed stays 0: a bad frame gives the caller nothing to skip past.
    reading.outcome = VcmFrameReading::Outcome::kBad;
    return reading;
  }
  reading.outcome = VcmFrameReading::Outcome::kComplete;
  reading.consumed = 2 + length;
  reading.text = std::move(*text);
  return reading;
}

std::optional<VcmRequest> ParseVcmRequest(std::string_view text) {
  VcmRequest request;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    // A last line without CR LF is accepted: it takes the rest of the text and ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    if (first) {
      const std::string_view start = Trim(line);
      const std::size_t blank = start.find(' ');
      if (blank == std::string_view::npos || blank == 0) return std::nullopt;
      request.name = start.substr(0, blank);
      // Trimming drops the blank that ends the request line: "SETUP VCM/1.0 " gives the version
      // "VCM/1.0".
      request.version = Trim(start.substr(blank + 1));
      if (!request.version.starts_with("VCM/")) return std::nullopt;
      first = false;
      continue;
    }
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    // A line without a colon is skipped and does not spoil the request. Otherwise the first colon
    // splits, so a value may hold more of them.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  if (first) return std::nullopt;
  return request;
}

std::string VcmReplyFrame(const VcmReply& reply) {
  std::string text = reply.name + " VCM/1.0";
  if (reply.name != "OPEN") text += " " + std::to_string(reply.status) + " " + VcmStatusText(reply.status);
  text += "\r\n";
  for (const auto& [name, value] : reply.headers) text.append(name).append(": ").append(value).append("\r\n");
  text += "\r\n";
  std::string frame;
  // The length counts the text alone, not its own two bytes.
  PutU16(frame, static_cast<std::uint32_t>(text.size()));
  return frame + text;
}

const char* VcmStatusText(int status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) return entry.text;
  }
  return "unknown";
}

}  // namespace corvane::camera_sim
