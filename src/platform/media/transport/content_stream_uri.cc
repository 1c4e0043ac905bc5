#include "platform/media/transport/content_stream_uri.h"

#include <string_view>

#include "platform/media/rtsp/text.h"

namespace transport {

std::uint16_t ContentStreamUri::EffectivePort(std::uint16_t fallback) const {
  if (port_override != 0) return port_override;
  if (const auto from_text = media::ParseDecimal<std::uint16_t>(media::TrimBlanks(port_text));
      from_text && *from_text != 0) {
    return *from_text;
  }
  if (port != 0) return port;
  return fallback;
}

// An IPv6 address is bracketed (RFC 3986 section 3.2.2), so that its colons are not read as the port's.
std::string ContentStreamUri::RtspUrl(std::uint16_t default_port) const {
  const bool ipv6 = host.find(':') != std::string::npos && !host.starts_with('[');
  std::string_view relative = path;
  while (relative.starts_with('/')) relative.remove_prefix(1);
  std::string url = "rtsp://";
  url += ipv6 ? "[" + host + "]" : host;
  url += ':';
  url += std::to_string(EffectivePort(default_port));
  url += '/';
  url += relative;
  return url;
}

}  // namespace transport
