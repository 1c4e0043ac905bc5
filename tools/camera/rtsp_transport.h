// The Transport header of a SETUP (RFC 2326 section 12.39), as far as the simulated camera serves it:
// RTP/AVP/TCP with interleaved channels, and RTP/AVP (or RTP/AVP/UDP) unicast to the client's ports.
//
//   Transport: RTP/AVP/TCP;unicast;interleaved=0-1
//   Transport: RTP/AVP;unicast;client_port=50000-50001
//
// A header may list several transports, separated by ","; the first that the camera can serve is taken.
// Multicast and UDP without client ports cannot be served. A destination parameter is ignored: RTP goes to
// the address the request came from.
#ifndef CORVANE_TOOLS_CAMERA_RTSP_TRANSPORT_H_
#define CORVANE_TOOLS_CAMERA_RTSP_TRANSPORT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::camera_sim {

struct RequestedTransport {
  bool interleaved = false;      // RTP over the RTSP connection
  std::uint8_t rtp_channel = 0;  // interleaved: the channels, RTCP's one above RTP's unless given
  std::uint8_t rtcp_channel = 1;
  bool channels_given = false;        // interleaved: the request named the channels
  std::uint16_t client_rtp_port = 0;  // UDP
  std::uint16_t client_rtcp_port = 0;
};

std::optional<RequestedTransport> ChooseTransport(std::string_view header);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_TRANSPORT_H_
