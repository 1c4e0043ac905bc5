// RTSP requests as text (RFC 2326 section 6, RFC 7826 section 7).
//
//   SETUP rtsp://192.0.2.7/live/track1 RTSP/1.0<CR><LF>
//   CSeq: 3<CR><LF>
//   User-Agent: ...<CR><LF>
//   Transport: RTP/AVP/TCP;unicast;interleaved=0-1<CR><LF>
//   <CR><LF>
//
// Values come from the camera (the session id, the control URLs of its SDP) and from the user (the URL,
// credentials), so every field is checked before it is written: a method or header name must be a token,
// the URI may hold no blank or control character, and no value may hold a control character (CR or LF
// would let one value write headers of its own). Such a request is refused, never sent.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_REQUEST_BUILDER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_REQUEST_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media {

struct RtspRequest {
  std::string method;  // "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "GET_PARAMETER", "SET_PARAMETER", "TEARDOWN"
  std::string uri;
  std::uint32_t cseq = 0;
  // Optional headers; an empty one is left out. They are written in this order.
  std::string user_agent;
  std::string session;        // the id only, as the server gave it
  std::string authorization;  // from Authenticator::Authorize
  std::string accept;         // "application/sdp" for DESCRIBE
  std::string transport;      // from FormatTransport
  std::string range;          // from FormatNptRange or FormatClockRange
  std::optional<double> scale;
  std::optional<double> speed;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  // A body is sent with its Content-Type and Content-Length.
  std::string content_type;
  std::string body;
};

// The request's text; nothing, with the reason in `error`, when a field could change the message's shape.
// The reason names the field, never its value (it may be a credential).
std::optional<std::string> BuildRequest(const RtspRequest& request, std::string& error);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_REQUEST_BUILDER_H_
