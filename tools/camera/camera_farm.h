// Many simulated cameras in one process, for the benchmark: each with the same options, the clips read
// once and shared by all. Camera i serves HTTP on port http_port + i and RTSP on port rtsp_port + i when
// those ports are given, and on free ports otherwise.
//
//   auto farm = CameraFarm::Start({.model = "current", .video_clip = "clip.h264"}, 255, &error);
//   farm->camera(7).http_port();
//   farm->RunControlCommand("pictures");  // "0 pictures 300 0\n0 ok\n1 pictures ..."
//
// Every member may be called from any thread while the cameras serve; the destructor stops them.
#ifndef CORVANE_TOOLS_CAMERA_CAMERA_FARM_H_
#define CORVANE_TOOLS_CAMERA_CAMERA_FARM_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/simulated_camera.h"

namespace corvane::camera_sim {

class CameraFarm {
 public:
  static constexpr std::size_t kMaxCameras = 1000;

  // Starts `count` cameras, 1 to kMaxCameras; none, with a reason in *error, when a clip cannot be read or
  // a camera cannot start (its ports taken, or beyond 65535).
  static std::unique_ptr<CameraFarm> Start(const CameraOptions& options, std::size_t count, std::string* error);

  std::size_t size() const { return cameras_.size(); }
  SimulatedCamera& camera(std::size_t index) { return *cameras_.at(index); }

  // Runs one control command (control_commands.h) on every camera in turn. Each line of camera i's reply is
  // led by "i ", so every camera's reply ends with its own "i ok" or "i error: ..." line.
  std::string RunControlCommand(std::string_view line);

 private:
  CameraFarm() = default;

  std::vector<std::unique_ptr<SimulatedCamera>> cameras_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CAMERA_FARM_H_
