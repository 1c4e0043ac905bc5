#include "legacy/rtsp_reply/setup_reply.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "legacy/text/request_text.h"

namespace corvane::legacy {
namespace {

constexpr std::string_view kInterleaved = "interleaved=";
constexpr unsigned kHighestChannel = 127;
constexpr const char* kBadTransport = "Setup response has missing or invalid transport or interleaved info.";

// An unsigned decimal after leading blanks, up to the first non-digit (no digits: 0); nothing past
// kHighestChannel.
std::optional<unsigned> Channel(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  unsigned value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<unsigned>(text[at] - '0');
    if (value > kHighestChannel) return std::nullopt;
  }
  return value;
}

bool GrantsPair(std::string_view piece, std::uint8_t rtpChannel, std::uint8_t rtcpChannel) {
  const std::size_t key = piece.find(kInterleaved);
  if (key == std::string_view::npos) return false;
  const std::size_t first = key + kInterleaved.size();
  const std::size_t dash = piece.find('-', first);
  if (dash == std::string_view::npos) return false;
  const auto rtp = Channel(piece.substr(first, dash - first));
  const auto rtcp = Channel(piece.substr(dash + 1));
  return rtp && rtcp && *rtp == rtpChannel && *rtcp == rtcpChannel;
}

}  // namespace

bool ParseSetupReply(const ReplyFields& fields, std::uint8_t rtpChannel, std::uint8_t rtcpChannel,
                     std::string& sessionId, std::string& error) {
  sessionId.clear();
  if (const auto session = fields.find("Session"); session != fields.end()) sessionId = session->second;
  if (sessionId.empty()) {
    error = "Setup response missing session ID.";
    return false;
  }
  if (HoldsControlCharacter(sessionId)) {
    error = "Setup response session ID holds a control character.";
    return false;
  }
  const auto transport = fields.find("Transport");
  if (transport == fields.end()) {
    error = kBadTransport;
    return false;
  }
  const std::string_view value = transport->second;
  for (std::size_t at = 0; at <= value.size();) {
    const std::size_t end = std::min(value.find(';', at), value.size());
    if (GrantsPair(value.substr(at, end - at), rtpChannel, rtcpChannel)) return true;
    at = end + 1;
  }
  error = kBadTransport;
  return false;
}

}  // namespace corvane::legacy
