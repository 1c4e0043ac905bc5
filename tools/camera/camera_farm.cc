/*
 * Starts a row of simulated cameras and runs control commands on them in index order. Start()
 * checks the count, loads the clips, then works out each camera's ports and starts it. The first
 * failure ends the start and destroys the cameras already started, so a caller gets the full farm
 * or none.
 */
#include "camera/camera_farm.h"

#include <cstdint>

#include "camera/control_commands.h"
#include "camera/media_clips.h"

namespace corvane::camera_sim {
namespace {

constexpr std::size_t kHighestPort = 65535;

// The port of camera `index`: consecutive from `first`, or a free one when `first` is 0.
bool PortOf(std::uint16_t first, std::size_t index, std::uint16_t* port) {
  if (first == 0) {
    *port = 0;
    return true;
  }
  // The sum is a std::size_t and does not wrap at 16 bits: with first 65000, index 535 gets port
  // 65535 and index 536 is refused.
  if (first + index > kHighestPort) return false;
  *port = static_cast<std::uint16_t>(first + index);
  return true;
}

}  // namespace

std::unique_ptr<CameraFarm> CameraFarm::Start(const CameraOptions& options, std::size_t count, std::string* error) {
  if (count == 0 || count > kMaxCameras) {
    *error = "a farm has 1 to " + std::to_string(kMaxCameras) + " cameras";
    return nullptr;
  }
  auto clips = LoadMediaClips({options.video_clip, options.audio_clip, options.mpeg4_clip, options.mjpeg_clip}, error);
  if (!clips) return nullptr;
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<CameraFarm> farm(new CameraFarm());
  for (std::size_t i = 0; i < count; ++i) {
    CameraOptions camera_options = options;
    if (!PortOf(options.http_port, i, &camera_options.http_port) ||
        !PortOf(options.rtsp_port, i, &camera_options.rtsp_port)) {
      *error = "camera " + std::to_string(i) + ": its port would be above " + std::to_string(kHighestPort);
      return nullptr;
    }
    auto camera = SimulatedCamera::Start(camera_options, *clips, error);
    if (!camera) {
      *error = "camera " + std::to_string(i) + ": " + *error;
      return nullptr;
    }
    farm->cameras_.push_back(std::move(camera));
  }
  return farm;
}

std::string CameraFarm::RunControlCommand(std::string_view line) {
  std::string replies;
  for (std::size_t i = 0; i < cameras_.size(); ++i) {
    // The namespace is spelled out because the member function of the same name hides the free
    // one.
    const std::string reply = camera_sim::RunControlCommand(*cameras_[i], line);
    const std::string lead = std::to_string(i) + " ";
    // Each line keeps its newline: for camera 1, "x\ny\n" becomes "1 x\n1 y\n". An empty reply
    // adds nothing.
    for (std::size_t start = 0; start < reply.size();) {
      const std::size_t end = reply.find('\n', start);
      const std::size_t next = end == std::string::npos ? reply.size() : end + 1;
      replies += lead + reply.substr(start, next - start);
      start = next;
    }
  }
  return replies;
}

}  // namespace corvane::camera_sim
