// The older firmware's VCM tunnel on the HTTP port: three connections of one client, which the camera pairs.
//
//   downward  GET /cgi-bin/control.cgi with an x-sessioncookie header: answered with a streaming head that
//             names the tunnel's SID; the camera's reply frames (vcm_messages.h) then go down it
//   upward    POST /cgi-bin/control.cgi with the same cookie: it pairs with the oldest downward connection of
//             that cookie that has none, is never answered, and its body is upward frames, each a VCM
//             request; its arrival is answered down the tunnel with OPEN
//   media     GET /cgi-bin/downstream.cgi?SID=: answered with a streaming head and, down the tunnel,
//             MEDIA_CH_ACK; after START_STREAM it carries the media packets
//
// VCM media packet, all fields big-endian:
//
//   offset  size  field
//        0     2  packet length, this 5-byte header included
//        2     2  sequence number: one more than the packet before, wrapping
//        4     1  type: high nibble 2 (video); low nibble the position: 0 whole frame, 1 first, 3 middle, 2 last
//        5        payload, at most kVcmPacketPayload bytes: a frame's payloads joined are its frame header
//                 (frame_header.h, codec tag "MP4V") and its MPEG-4 picture
//
// The media channel plays the MPEG-4 clip from its start, in real time (picture_schedule.h), with the events
// of camera channel 0 in every frame header.
//
// SETUP answers 431 when the camera has no MPEG-4 clip or the request's Accept does not name video/mp4v,
// and 420 for a Transport other than HTTP; the media channel's MEDIA_CH_ACK is 402 before SETUP;
// START_STREAM answers 402 before the media channel is open and 440 for a Session that is not the tunnel's;
// KEEP_ALIVE answers 200; any other request 400. Faults (CameraState::vcm_faults) change the replies.
// When any of the three connections ends, the tunnel ends: the camera closes the others.
//
// Service thread only.
#ifndef CORVANE_TOOLS_CAMERA_VCM_TUNNEL_H_
#define CORVANE_TOOLS_CAMERA_VCM_TUNNEL_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "camera/http_answer.h"
#include "camera/http_request.h"
#include "camera/stream_session.h"

namespace corvane::camera_sim {

inline constexpr std::size_t kVcmPacketPayload = 1400;

struct VcmTunnel;

// The tunnels that are open, in the order their downward connections came.
class VcmTunnels {
 public:
  std::shared_ptr<VcmTunnel> Open(const std::string& cookie, std::mt19937& random);
  // The oldest tunnel of the cookie that waits for its upward connection; null when none does.
  std::shared_ptr<VcmTunnel> ForUpward(const std::string& cookie) const;
  std::shared_ptr<VcmTunnel> ForMedia(const std::string& sid) const;
  void Forget(const VcmTunnel& tunnel);

 private:
  std::vector<std::shared_ptr<VcmTunnel>> tunnels_;
};

// Whether the path is one of the tunnel's.
bool IsVcmPath(std::string_view path);

// The session for an authorised request on a tunnel path; null, with the answer in *refusal, when the
// request does not fit (no cookie, no tunnel to pair with, an unknown SID).
std::unique_ptr<StreamSession> OpenVcmSession(StreamContext& context, VcmTunnels& tunnels,
                                              TcpService::Connection& connection, const HttpRequest& request,
                                              HttpAnswer* refusal);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_VCM_TUNNEL_H_
