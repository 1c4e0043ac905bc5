// The simulated camera's reading of an HTTP request, written for this camera alone. RTSP requests have the
// same form and are read here too (rtsp_message.h).
//
// A request is read from the bytes received so far; the caller keeps the bytes and asks again when more
// arrive. The request line is split at its first and its last blank, so a target that holds blanks (cameras'
// clients send query values unescaped) is kept whole. The head may end lines with CR LF or a bare LF.
//
// Sizes a peer controls are capped: the head at kMaxHeadBytes, the body at kMaxBodyBytes.
#ifndef CORVANE_TOOLS_CAMERA_HTTP_REQUEST_H_
#define CORVANE_TOOLS_CAMERA_HTTP_REQUEST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::camera_sim {

inline constexpr std::size_t kMaxHeadBytes = 8192;
inline constexpr std::size_t kMaxBodyBytes = 65536;

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: path, then "?" and the query when there is one
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values without surrounding blanks
  std::string body;
  std::string head;  // the request line and header lines as received, with the empty line

  std::string_view path() const;
  std::string_view query() const;  // after the first "?"; empty when there is none
  // The value of the first header of that name (letter case ignored), or null.
  const std::string* Header(std::string_view name) const;
};

struct RequestReading {
  enum class Outcome { kIncomplete, kComplete, kBad };
  Outcome outcome = Outcome::kIncomplete;
  HttpRequest request;       // kComplete; for kBad, what was read of it
  std::size_t consumed = 0;  // kComplete: the bytes the request took
  int status = 0;            // kBad: the status to answer (400, 413, 431, 501, 505)
  std::string reason;        // kBad: what was wrong, for the answer's body
};

// HTTP: a path target, HTTP/1.0 or HTTP/1.1. RTSP: an rtsp:// URL, a path or "*", RTSP/1.0.
enum class RequestProtocol { kHttp, kRtsp };
// kHead: the request is complete with its head, whatever body it announces (a stream's request, whose
// body is the stream); `consumed` is then the head's bytes.
enum class RequestExtent { kWhole, kHead };

RequestReading ReadRequest(std::string_view received, RequestProtocol protocol = RequestProtocol::kHttp,
                           RequestExtent extent = RequestExtent::kWhole);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_HTTP_REQUEST_H_
