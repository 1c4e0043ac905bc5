// The simulated camera's RTSP service (RTSP/1.0, RFC 2326): OPTIONS, DESCRIBE, SETUP (RTP/AVP/TCP
// interleaved or RTP/AVP unicast UDP), PLAY, GET_PARAMETER and SET_PARAMETER (keep-alives), TEARDOWN, on the
// paths of the model's access names (rtsp_paths.h), with Basic or Digest authorization (rtsp_authorization.h)
// for everything but OPTIONS and the keep-alives. Media is the camera's clips (rtsp_session.h), with the camera's
// events in the header extension of each picture's first packet (event_block.h).
//
// A session belongs to the connection that set it up, and ends with it. A connection that sends no request
// for the session time-out (announced as Session: ID;timeout=SECONDS) is closed: interleaved data and RTCP
// do not count, only requests.
//
// Faults apply to every connection: stall (read, answer nothing and send no media; time-outs wait; video
// resumes at a key picture), close (an orderly close of every connection), restart (every connection reset
// and new ones refused for a while).
#ifndef CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_
#define CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>

#include "camera/camera_state.h"
#include "camera/media_clips.h"
#include "camera/rtsp_message.h"
#include "camera/tcp_service.h"

namespace corvane::camera_sim {

class RtspService : public TcpService {
 public:
  // `state` outlives the service.
  RtspService(CameraState& state, MediaClips clips, std::chrono::milliseconds session_timeout);
  ~RtspService() override { Stop(); }

  // Faults, from any thread; each returns once the service has applied it.
  void SetStalled(bool stalled);
  void CloseConnections();
  void Restart(std::chrono::milliseconds refuse_for);

 protected:
  void OnOpen(Connection& connection) override;
  void OnInput(Connection& connection) override;
  void OnWake(Connection& connection) override;
  void OnService() override;

 private:
  struct PendingFaults {
    bool close = false;
    bool restart = false;
    std::chrono::milliseconds refuse_for{0};
    bool unstalled = false;
  };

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
  // Records a fault change, has OnService apply it and waits until it has.
  void Apply(const std::function<void(PendingFaults&)>& change);
  std::string SessionHeader(const std::string& id) const;

  CameraState& state_;
  const MediaClips clips_;
  const std::chrono::milliseconds session_timeout_;
  std::mt19937 random_;  // service thread only

  std::atomic<bool> stalled_{false};
  std::mutex faults_mutex_;
  std::condition_variable faults_applied_;
  PendingFaults pending_;
  std::uint64_t requested_ = 0;  // fault changes asked for, and applied by OnService
  std::uint64_t applied_ = 0;
  Clock::time_point refuse_until_ = Clock::time_point::min();  // service thread only
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_SERVICE_H_
