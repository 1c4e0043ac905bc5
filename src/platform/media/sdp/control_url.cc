#include "platform/media/sdp/control_url.h"

#include "platform/media/rtsp/text.h"

namespace media {

bool IsAbsoluteUrl(std::string_view url) {
  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) (RFC 3986 section 3.1), then "://".
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = ToLowerAscii(c) != ToUpperAscii(c);
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return false;
  }
  return true;
}

std::string ControlBaseUrl(std::string_view content_base, std::string_view content_location,
                           std::string_view request_url) {
  content_base = TrimBlanks(content_base);
  content_location = TrimBlanks(content_location);
  if (IsAbsoluteUrl(content_base)) return std::string(content_base);
  if (IsAbsoluteUrl(content_location)) return std::string(content_location);
  return std::string(request_url);
}

std::string ResolveControlUrl(std::string_view base, std::string_view control) {
  control = TrimBlanks(control);
  if (control.empty() || control == "*") return std::string(base);
  if (IsAbsoluteUrl(control)) return std::string(control);
  // A relative control is appended to the base with one "/" between them, not merged as RFC 3986 section
  // 5.2 would (which drops the base's last segment when it does not end in "/"). Cameras name their base
  // "rtsp://host/stream" and their track "trackID=1" and expect "rtsp://host/stream/trackID=1"; the common
  // clients that they are tested with join the two this way, a query string in the base included.
  std::string url(base);
  const bool base_slash = !url.empty() && url.back() == '/';
  const bool control_slash = control.front() == '/';
  if (base_slash && control_slash) {
    control.remove_prefix(1);
  } else if (!base_slash && !control_slash) {
    url += '/';
  }
  url += control;
  return url;
}

void ResolveControls(SessionDescription& session, std::string_view base) {
  session.control_url = ResolveControlUrl(base, session.control);
  for (MediaDescription& media : session.media) {
    media.control_url = media.control.empty() ? session.control_url : ResolveControlUrl(base, media.control);
  }
}

}  // namespace media
