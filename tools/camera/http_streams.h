// The streams that a model of the older firmware (CameraModel::firmware) serves on its HTTP port: the VCM
// tunnel on /cgi-bin/control.cgi and /cgi-bin/downstream.cgi (vcm_tunnel.h), and Motion JPEG server push on
// each stream's HTTP access name (mjpeg_stream.h). The HTTP service reads the head of such a request,
// authorises it (any role may stream), applies its faults and hands the connection to the stream's session.
//
// Service thread only, but for SetStalled.
#ifndef CORVANE_TOOLS_CAMERA_HTTP_STREAMS_H_
#define CORVANE_TOOLS_CAMERA_HTTP_STREAMS_H_

#include <cstdint>
#include <memory>
#include <optional>

#include "camera/camera_state.h"
#include "camera/http_answer.h"
#include "camera/http_request.h"
#include "camera/media_clips.h"
#include "camera/stream_session.h"
#include "camera/vcm_tunnel.h"

namespace corvane::camera_sim {

class HttpStreams {
 public:
  // `state` outlives the streams; its model is set.
  HttpStreams(CameraState& state, MediaClips clips, std::optional<std::uint16_t> first_sequence);

  // Whether the model streams here at all, and whether the request is for a stream.
  bool enabled() const { return legacy_; }
  bool Serves(const HttpRequest& head) const;
  // The session for an authorised request that Serves; null, with the answer in *refusal, when the
  // request cannot be served.
  std::unique_ptr<StreamSession> Open(TcpService::Connection& connection, const HttpRequest& head, HttpAnswer* refusal);

  // Any thread. While stalled no stream sends anything (the sessions look at each write).
  void SetStalled(bool stalled) { context_.stalled = stalled; }
  bool stalled() const { return context_.stalled; }

 private:
  StreamContext context_;
  const bool legacy_;
  VcmTunnels tunnels_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_HTTP_STREAMS_H_
