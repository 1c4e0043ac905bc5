// What the older firmware's streams on the HTTP port have in common (the VCM tunnel, vcm_tunnel.h, and
// MJPEG server push, mjpeg_stream.h): a session that takes over one connection of the HTTP service once the
// head of its request has been read and authorised, keeps it open and writes to it as the stream goes.
//
// Every write goes through Emit, which applies a cut fault (the connection closes after so many bytes).
// The sessions share a StreamContext: the camera's state and clips and the stall that holds them all.
//
// Service thread only.
#ifndef CORVANE_TOOLS_CAMERA_STREAM_SESSION_H_
#define CORVANE_TOOLS_CAMERA_STREAM_SESSION_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/camera_state.h"
#include "camera/media_clips.h"
#include "camera/tcp_service.h"

namespace corvane::camera_sim {

struct StreamContext {
  CameraState& state;
  const MediaClips clips;
  const std::optional<std::uint16_t> first_sequence;  // of every VCM media channel; random when not given
  // While set, no stream sends anything: VCM requests go unanswered and pictures are dropped.
  std::atomic<bool> stalled{false};
  std::mt19937 random{std::random_device{}()};  // service thread only
};

class StreamSession {
 public:
  using Clock = TcpService::Clock;
  using Connection = TcpService::Connection;

  StreamSession(StreamContext& context, Connection& connection);
  virtual ~StreamSession() = default;
  StreamSession(const StreamSession&) = delete;
  StreamSession& operator=(const StreamSession&) = delete;

  // The head has been read and taken from the connection's input; the session answers it.
  virtual void Start() = 0;
  // The connection's input grew, or its peer closed.
  virtual void OnInput() = 0;
  // The connection's wake time has come.
  virtual void OnWake() {}

  // From now on the connection closes once `bytes` have gone out.
  void CutAfter(std::size_t bytes) { cut_after_ = bytes; }
  // Ends the connection at once.
  void Close();

 protected:
  // Queues bytes to send, as far as a cut fault lets them go.
  void Emit(std::string_view bytes);
  // The events of the moment; notes a corruption of the camera's (CameraState::corruptions).
  CameraEvents Events();
  // Whether the picture about to go out is to be corrupt: once after each corruption noted.
  bool TakeCorruption() { return std::exchange(corrupt_, false); }

  StreamContext& context_;
  Connection& connection_;

 private:
  std::size_t emitted_ = 0;
  std::size_t cut_after_ = std::numeric_limits<std::size_t>::max();
  std::uint64_t corruptions_seen_ = 0;
  bool corrupt_ = false;
};

// The head of a streaming answer: "HTTP/1.0 200 OK", the content type and headers, no length, no close.
std::string StreamHead(std::string_view content_type, const std::vector<std::pair<std::string, std::string>>& headers);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_STREAM_SESSION_H_
