// The paths the simulated camera's RTSP service streams on: one for each access name of the model, that is
// each parameter network_rtsp_s<S>_accessname (channel 0) or network_rtsp_c<C>_s<S>_accessname, and the older
// dotted network.accessname (channel 0, stream 0), read as the request comes, so that a setparam moves a
// stream. A path's tracks are "trackID=1" (video) and "trackID=2" (audio).
//
// The older firmware's Motion JPEG goes over HTTP on the paths of network_http_s<S>_accessname and
// network_http_c<C>_s<S>_accessname; a model without any has channel 0, stream 0 at "video.mjpg".
//
//   rtsp://127.0.0.1:8554/live1s1.sdp              the stream: DESCRIBE, PLAY, TEARDOWN, ...
//   rtsp://127.0.0.1:8554/live1s1.sdp/trackID=1    its video: SETUP
#ifndef CORVANE_TOOLS_CAMERA_RTSP_PATHS_H_
#define CORVANE_TOOLS_CAMERA_RTSP_PATHS_H_

#include <optional>
#include <string>
#include <string_view>

#include "camera/parameter_set.h"

namespace corvane::camera_sim {

enum class RtspTrack { kNone = 0, kVideo = 1, kAudio = 2 };  // the number is the trackID

struct RtspStreamAddress {
  int channel = 0;
  int stream = 0;
  std::string access_name;
};

struct RtspTarget {
  RtspStreamAddress address;
  RtspTrack track = RtspTrack::kNone;  // kNone: the stream as a whole
};

// The path of a request target, without the scheme, host, port, leading "/" and query.
std::string_view PathOfRtspTarget(std::string_view target);

// The stream and track a request target names; none when no access name matches.
std::optional<RtspTarget> ResolveRtspTarget(std::string_view target, const ParameterSet& parameters);

// The stream whose HTTP access name the path (without its leading "/" and query) is; none when none is.
std::optional<RtspStreamAddress> ResolveMjpegPath(std::string_view path, const ParameterSet& parameters);

// The URL part before the path ("rtsp://host:port") as the request gave it; `fallback` for a bare path.
std::string RtspUrlBase(std::string_view target, const std::string& fallback);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_PATHS_H_
