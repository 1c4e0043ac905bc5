#include "legacy/vcm/vcm_reply.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "camera/cgi/camera_params.h"
#include "legacy/text/error_text.h"

namespace corvane::legacy {
namespace {

constexpr std::size_t kFrameLengthSize = 2;
constexpr std::string_view kOpen = "OPEN";
constexpr std::string_view kRedirect = "GET_LOCATION_ACK";
constexpr std::string_view kHeaderSeparator = ": ";

struct Awaited {
  AwaitedVcmReply reply;
  const char* name;
  int status;
};
constexpr Awaited kAwaited[] = {
    {AwaitedVcmReply::kTunnelOpen, "OPEN", 0},
    {AwaitedVcmReply::kSetupAnswer, "SETUP_SYN_ACK", 200},
    {AwaitedVcmReply::kMediaChannelAnswer, "MEDIA_CH_ACK", 200},
    {AwaitedVcmReply::kStartAnswer, "START_STREAM_ACK", 200},
};

struct StatusText {
  int status;
  const char* text;
};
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

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t begin = line.find_first_not_of(' ', at);
    if (begin == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', begin), line.size());
    tokens.push_back(line.substr(begin, end - begin));
    at = end;
  }
  return tokens;
}

// The start line into name and status; false when it is not acceptable.
bool ReadStartLine(std::string_view line, VcmReply& reply) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  reply.name = line.substr(0, space);
  if (reply.name == kOpen) return true;
  const std::vector<std::string_view> tokens = Tokens(line);
  if (tokens.size() < 3) return false;
  reply.status = LeadingNumber(tokens[2]);
  return true;
}

}  // namespace

std::size_t ParseVcmReply(std::span<const std::uint8_t> received, VcmReply& reply) {
  reply = VcmReply{};
  if (received.size() < kFrameLengthSize) return 0;
  const std::size_t length = std::size_t{received[0]} << 8 | received[1];
  if (received.size() - kFrameLengthSize < length) return 0;
  const std::string_view text(reinterpret_cast<const char*>(received.data()) + kFrameLengthSize, length);

  bool startSeen = false;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    if (line.empty()) continue;
    if (!startSeen) {
      if (!ReadStartLine(line, reply)) return 0;
      startSeen = true;
      continue;
    }
    const std::size_t separator = line.find(kHeaderSeparator);
    if (separator == std::string_view::npos) continue;
    reply.headers[std::string(line.substr(0, separator))] = line.substr(separator + kHeaderSeparator.size());
  }
  return kFrameLengthSize + length;
}

bool CheckVcmReply(const VcmReply& reply, AwaitedVcmReply awaited, std::string& error, bool& redirect) {
  redirect = false;
  const Awaited* expected = &kAwaited[0];
  for (const Awaited& row : kAwaited)
    if (row.reply == awaited) expected = &row;
  if (reply.name != expected->name) {
    if (reply.name != kRedirect) {
      error = ErrorText("got <%s>, expected <%s>", reply.name.c_str(), expected->name);
      return false;
    }
    redirect = true;
  }
  if (reply.status == expected->status) return true;
  error = ErrorText("failed VCM status code - <%s>, %d, %s", expected->name, reply.status, VcmStatusText(reply.status));
  return false;
}

const char* VcmStatusText(int status) {
  for (const StatusText& row : kStatusTexts)
    if (row.status == status) return row.text;
  return "unknown";
}

}  // namespace corvane::legacy
