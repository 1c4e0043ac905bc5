// The status line of an HTTP or RTSP response, as the two halves of the RTSP-over-HTTP tunnel read it.
//
//   HTTP/1.1 200 OK<CR><LF>        protocol HTTP, version 1.1, code 200, reason "OK"
//   RTSP/1.0 401 Unauthorized<CR><LF>
//
// The line must end in CR LF and hold two blanks; anything else parses as nothing (protocol HTTP, version
// 1.0, code 0, no reason). A first word without "/" counts as HTTP/1.0, and an unknown protocol or version
// as HTTP and 1.0. The code is the leading digits between the blanks (0 without any), kept to 16 bits.
#ifndef CORVANE_NETWORK_TUNNEL_RESPONSE_STATUS_H_
#define CORVANE_NETWORK_TUNNEL_RESPONSE_STATUS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ipcam {

struct ResponseStatus {
  enum Protocol : std::uint32_t { kHttp = 0, kRtsp = 1 };
  enum Version : std::uint32_t { k10 = 0, k11 = 1 };

  std::uint32_t protocol = kHttp;
  std::uint32_t version = k10;
  std::uint16_t code = 0;
  std::string reason;

  bool operator==(const ResponseStatus&) const = default;
};

ResponseStatus ParseResponseStatus(std::string_view line);
inline ResponseStatus ParseResponseStatus(const char* data, std::size_t length) {
  return ParseResponseStatus(std::string_view(data, length));
}

}  // namespace ipcam

#endif  // CORVANE_NETWORK_TUNNEL_RESPONSE_STATUS_H_
