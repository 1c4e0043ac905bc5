/*
 * Writes a parsed reply back out as text and picks from its headers the one entry that a caller
 * needs. The functions work on their arguments alone and share no state. Both selectors try the
 * strictest match first and then looser ones. FindRtpInfoEntry returns a pointer into the caller's
 * vector, so it lasts only while that vector is unchanged.
 */
#include "platform/media/transport/rtsp_reply.h"

#include "platform/media/rtsp/text.h"
#include "platform/media/sdp/control_url.h"

namespace media {
namespace {

constexpr std::size_t kMaxReasonChars = 128;

std::string StartLine(const RtspMessage& reply) {
  // An empty reason adds no trailing space: 200 without one ends the line at "200".
  return reply.version + ' ' + std::to_string(reply.status_code) + (reply.reason.empty() ? "" : " " + reply.reason);
}

}  // namespace

std::string ReplyText(const RtspMessage& reply) {
  std::string text = StartLine(reply) + "\r\n";
  for (const Header& header : reply.headers.entries())
    text.append(header.name).append(": ").append(header.value) += "\r\n";
  text += "\r\n";
  return text + reply.body;
}

std::string StatusText(const RtspMessage& reply) {
  const std::string reason = Printable(reply.reason, kMaxReasonChars);
  return std::to_string(reply.status_code) + (reason.empty() ? "" : " " + reason);
}

std::optional<TransportParameters> ConfirmedTransport(const RtspMessage& reply, bool tcp) {
  const std::string* value = reply.headers.Find("Transport");
  if (value == nullptr) return std::nullopt;
  std::vector<TransportParameters> choices = ParseTransportHeader(*value);
  if (choices.empty()) return std::nullopt;
  for (TransportParameters& choice : choices) {
    if (choice.tcp == tcp) return std::move(choice);
  }
  return std::move(choices.front());
}

const RtpInfoEntry* FindRtpInfoEntry(const std::vector<RtpInfoEntry>& entries, std::string_view stream_url,
                                     std::string_view control, std::size_t index, std::size_t stream_count) {
  for (const RtpInfoEntry& entry : entries) {
    if (entry.url == stream_url) return &entry;
  }
  // Only a relative control takes the suffix test; "*" and an absolute URL go straight to the
  // position rule.
  control = TrimBlanks(control);
  if (!control.empty() && control != "*" && !IsAbsoluteUrl(control)) {
    while (control.starts_with('/')) control.remove_prefix(1);
    for (const RtpInfoEntry& entry : entries) {
      const std::string_view url = entry.url;
      if (!url.ends_with(control)) continue;
      const std::size_t before = url.size() - control.size();
      if (before == 0 || url[before - 1] == '/') return &entry;
    }
  }
  // With one entry for two streams, position proves nothing, so the result is null.
  if (entries.size() == stream_count && index < entries.size()) return &entries[index];
  return nullptr;
}

}  // namespace media
