// The two requests of an RTSP-over-HTTP tunnel, as the camera sees them.
//
// The GET and the POST carry the same x-sessioncookie, which is how the camera pairs them. The GET announces
// that it accepts the tunnelled stream; the POST says what it carries, announces a fixed length (the camera
// reads the body as one long stream, and libcurl is told a larger size so that it never ends the body
// itself), and asks for neither chunked encoding nor "100 Continue".
#ifndef CORVANE_NETWORK_TUNNEL_TUNNEL_REQUESTS_H_
#define CORVANE_NETWORK_TUNNEL_TUNNEL_REQUESTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace transport::tunnel {

// The GET's User-Agent value when the "user_agent" option is absent.
extern const char* const kDefaultGetUserAgent;
// CURLOPT_USERAGENT of both requests over https (the header lists name their own).
extern const char* const kSecureUserAgent;
// The line that a camera may answer the GET with instead of an HTTP status line.
inline constexpr const char* kRtspOkAlias = "RTSP/1.0 200 OK";
// The body size that libcurl is told for the POST, while its header announces 32767.
inline constexpr std::uint32_t kPostBodySize = 9995999;

// The GET's header lines. Over HTTP/1.0 an empty "Host:" entry keeps libcurl from sending a Host header.
std::vector<std::string> GetRequestHeaders(bool http_1_0, const std::string& user_agent, const std::string& cookie);
// The POST's header lines, for the HTTP/1.0 fixed-length form.
std::vector<std::string> PostRequestHeaders(const std::string& host, const std::string& cookie);
// 22 characters of Base64 (A-Z, a-z, 0-9, "+", "/") from a random version-4 UUID; a new one at every call.
std::string NewSessionCookie();

}  // namespace transport::tunnel

#endif  // CORVANE_NETWORK_TUNNEL_TUNNEL_REQUESTS_H_
