// The Session header (RFC 2326 section 12.37, RFC 7826 section 18.49): the id the server gave at SETUP and
// how long it keeps the session without a request from us.
//
//   Session: 47112344;timeout=60
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_SESSION_HEADER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_SESSION_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media {

// The time-out that holds when the server names none (RFC 2326 section 12.37).
inline constexpr std::uint32_t kDefaultSessionTimeoutSeconds = 60;
// Session ids longer than this are refused: we echo the id in every request.
inline constexpr std::size_t kMaxSessionIdBytes = 1024;

struct SessionHeader {
  std::string id;
  std::uint32_t timeout_seconds = kDefaultSessionTimeoutSeconds;
};

// Nothing when the id is empty, too long, or holds a blank or control character. A missing, zero or
// malformed timeout gives the default.
std::optional<SessionHeader> ParseSessionHeader(std::string_view value);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_SESSION_HEADER_H_
