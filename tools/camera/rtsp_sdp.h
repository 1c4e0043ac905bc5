// The session description (SDP, RFC 4566) that the simulated camera answers DESCRIBE with: H.264 video
// (RFC 6184: packetization-mode 1, profile-level-id and sprop-parameter-sets from the clip's SPS and PPS) or
// MPEG-4 part 2 video (RFC 3016: MP4V-ES with the profile and level and the clip's configuration) as
// track 1, and PCMU audio at 8 kHz (payload type 0) as track 2. The controls are relative to the
// Content-Base that the answer gives; the session's own control is "*".
#ifndef CORVANE_TOOLS_CAMERA_RTSP_SDP_H_
#define CORVANE_TOOLS_CAMERA_RTSP_SDP_H_

#include <string>
#include <string_view>

#include "camera/h264_clip.h"
#include "camera/mpeg4_clip.h"

namespace corvane::camera_sim {

struct SdpMedia {
  const H264Clip* video = nullptr;   // H.264 video
  const Mpeg4Clip* mpeg4 = nullptr;  // or MPEG-4; neither: no video medium
  bool audio = false;
};

std::string SessionDescription(const SdpMedia& media, std::string_view session_name, std::string_view address);

std::string EncodeBase64(std::string_view bytes);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_SDP_H_
