// How a recording run judges its cameras from what the plug-in reports, so that a camera that turns the
// user down or cannot be reached ends the run with one line instead of a silent, empty recording.
//
// The plug-in never gives up on a camera: it keeps retrying, and says why in status events and log lines.
// The signs read here:
//   - a device or channel status of 401 or 403: the camera refused the login;
//   - the log line "...: [401] RTSP ...": the camera's stream refused the login;
//   - a device or channel status that is a socket error: the camera did not take the connection;
//   - the log line "...: Failed to establish ... channel to ...": connecting failed at once.
// A refused login ends the run whenever it comes. A connection failure ends it only while no video has come
// from that camera: later it is a dropout, which the plug-in recovers from.
//
// Threads: the On... calls come from the plug-in's threads, the questions from the controlling thread.
#ifndef CORVANE_TOOLS_HOST_CAMERA_WATCH_H_
#define CORVANE_TOOLS_HOST_CAMERA_WATCH_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_events.h"

namespace corvane::host {

class CameraWatch {
 public:
  // Returns the cameras whose identity differs from what this watch last saw of them, for printing.
  std::vector<CameraIdentity> OnDescription(const std::vector<CameraIdentity>& cameras);
  void OnEvent(const HostEvent& event);
  void OnLog(std::string_view text);
  void OnVideo(int device);

  // The first failure, as one line that names the camera and the cause.
  std::optional<std::string> Failure() const;
  // Why a run of the given length brought no video, as one line.
  std::string WhyNoVideo(std::uint32_t seconds) const;

 private:
  struct Camera {
    CameraIdentity identity;
    bool answered = false;  // a device status of 0: an HTTP exchange succeeded
    bool video = false;
  };

  Camera& CameraOf(int device);  // under the lock
  std::string Name(int device) const;
  void Fail(std::string line);

  mutable std::mutex mutex_;
  std::map<int, Camera> cameras_;
  bool any_video_ = false;
  std::optional<std::string> failure_;
};

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_CAMERA_WATCH_H_
