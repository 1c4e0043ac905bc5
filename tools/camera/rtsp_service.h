// The simulated camera's RTSP service (RTSP/1.0, RFC 2326): OPTIONS, DESCRIBE, SETUP (RTP/AVP/TCP
// interleaved or RTP/AVP unicast UDP), PLAY, GET_PARAMETER and SET_PARAMETER (keep-alives), TEARDOWN, on the
// paths of the model's access names (rtsp_paths.h), with Basic or Digest authorization (rtsp_authorization.h)
// for everything but OPTIONS and the keep-alives. Media is the camera's clips (rtsp_session.h), with the camera's
// events in its frame header: in the current event block (event_block.h) of each picture's first packet, or,
// for a model of the older firmware (CameraModel::firmware), in the info struct of every frame (legacy_rtp.h),
// which then streams H.264 or MPEG-4 as each stream's settings say (stream_codec.h).
//
// A session belongs to the connection that set it up, and ends with it. A connection that sends no request
// for the session time-out (announced as Session: ID;timeout=SECONDS) is closed: interleaved data and RTCP
// do not count, only requests. The older firmware's clients send no keep-alive: there a connection whose
// session plays is never timed out.
//
// Every video picture that falls due on a session is counted in the camera's state as sent or dropped
// (CameraState::pictures), so that a client's losses can be told from the camera's.
//
// Faults apply to every connection: stall (read, answer nothing and send no media; time-outs wait; video
// resumes at a key picture), close (an orderly close of every connection), restart (every connection reset
// and new ones refused for a while), garbage (bytes that are no RTSP, between two messages or interleaved
// frames, and as a datagram of each UDP track). With the older framing a corrupt picture (CameraState::corruptions)
// goes out on every playing session.
#ifndef CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_
#define CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "camera/camera_state.h"
#include "camera/media_clips.h"
#include "camera/rtsp_message.h"
#include "camera/rtsp_session.h"
#include "camera/tcp_service.h"

namespace corvane::camera_sim {

struct RtspOptions {
  std::chrono::milliseconds session_timeout = std::chrono::seconds(60);
  std::optional<std::uint16_t> first_sequence;  // of every RTP stream; random when not given
  // A session that plays starts its clips after a random delay below this; 0: at once.
  std::chrono::milliseconds start_spread{0};
};

class RtspService : public TcpService {
 public:
  // `state` outlives the service; its model is set.
  RtspService(CameraState& state, MediaClips clips, RtspOptions options);
  ~RtspService() override { Stop(); }

  // Faults, from any thread; each returns once the service has applied it.
  void SetStalled(bool stalled);
  void CloseConnections();
  void Restart(std::chrono::milliseconds refuse_for);
  // Queues `bytes` on every connection behind what it has queued, and sends them as one datagram to the
  // client's RTP port of each track over UDP.
  void SendGarbage(std::string bytes);

 protected:
  void OnOpen(Connection& connection) override;
  void OnInput(Connection& connection) override;
  void OnWake(Connection& connection) override;
  void OnService() override;

 private:
  void Handle(Connection& connection, const RtspRequest& request);
  RtspAnswer Answer(Connection& connection, const RtspRequest& request, std::string* user);
  RtspAnswer Describe(const RtspRequest& request);
  RtspAnswer Setup(Connection& connection, const RtspRequest& request);
  RtspAnswer Play(Connection& connection, const RtspRequest& request);
  RtspAnswer Parameter(Connection& connection, const RtspRequest& request);
  RtspAnswer Teardown(Connection& connection, const RtspRequest& request);
  void Log(ReceivedRequest entry);
  // Sends the media that is due and sets when to wake next: the next picture or the time-out.
  void SendAndSchedule(Connection& connection);
  std::string SessionHeader(const std::string& id) const;
  // Whether the camera has the clip for video of that codec.
  bool HasVideo(VideoCodec codec) const;
  // The codec that a stream's video is sent in: H.264 for the current firmware, as set for the older one.
  VideoCodec CodecOf(const RtspStreamAddress& address) const;
  // Whether the connection's wait for requests ends it.
  bool TimesOut(Connection& connection) const;

  CameraState& state_;
  const MediaClips clips_;
  const RtspOptions options_;
  const RtpFraming framing_;
  std::mt19937 random_;  // service thread only

  std::atomic<bool> stalled_{false};
  Clock::time_point refuse_until_ = Clock::time_point::min();  // service thread only
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_
