// The texts of the VCM stream: the three HTTP/1.0 requests that open the control tunnel and the media
// channel on the camera's HTTP port, and the VCM/1.0 requests that travel up the tunnel.
//
//   upward    POST /cgi-bin/control.cgi         its body is the upward frames, written later (vcm_frame.h)
//   downward  GET /cgi-bin/control.cgi          answers with the SID, then with reply frames
//   media     GET /cgi-bin/downstream.cgi?SID=  answers with the media packets; held as a prefix and a
//                                               suffix, between which the SID goes when the channel opens
//
// The upward and downward requests carry the same session cookie, by which the camera pairs the two halves
// of the tunnel. Pure functions.
#ifndef CORVANE_LEGACY_VCM_VCM_REQUESTS_H_
#define CORVANE_LEGACY_VCM_VCM_REQUESTS_H_

#include <string>
#include <string_view>

namespace corvane::legacy {

inline constexpr std::string_view kVcmTunnelCookie = "7302946185730294618573";

struct VcmRequestTexts {
  std::string upward;
  std::string downward;
  std::string mediaPrefix;
  std::string mediaSuffix;
  std::string setup;
  std::string startPrefix;  // START_STREAM up to the session ID
  std::string startSuffix;  // and after it
  std::string keepAlive;
};

// `authorization` is the connection's Authorization value (empty without credentials: then no request has
// an Authorization line); `host` is the camera's host text as configured, without a port.
VcmRequestTexts BuildVcmRequests(std::string_view authorization, std::string_view host);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_VCM_VCM_REQUESTS_H_
