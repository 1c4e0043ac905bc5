/*
 * Gathers what the plug-in reports into a record per device and one failure line for the whole
 * run. The On... calls update that state under the mutex, and Failure and WhyNoVideo read it under
 * the same one. The helpers CameraOf, Name and Fail take no lock: their callers hold it, and
 * locking again would deadlock.
 */
#include "host/camera_watch.h"

namespace corvane::host {
namespace {

// Texts of the plug-in's own log lines (after the connection's name and ": ").
constexpr std::string_view kStreamLoginRefused[] = {": [401] RTSP ", ": [403] RTSP "};
// Two parts, because the channel's name stands between them.
constexpr std::string_view kConnectFailed = ": Failed to establish ";
constexpr std::string_view kChannel = " channel to ";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::vector<CameraIdentity> CameraWatch::OnDescription(const std::vector<CameraIdentity>& cameras) {
  std::vector<CameraIdentity> changed;
  std::lock_guard lock(mutex_);
  for (const CameraIdentity& identity : cameras) {
    Camera& camera = CameraOf(identity.device);
    // Only the identity is compared and replaced; answered and video survive a new description.
    if (camera.identity == identity) continue;
    camera.identity = identity;
    changed.push_back(identity);
  }
  return changed;
}

void CameraWatch::OnEvent(const HostEvent& event) {
  if (event.kind != EventKind::kDeviceState && event.kind != EventKind::kChannelState) return;
  if (!event.status) return;
  const int status = *event.status;
  std::lock_guard lock(mutex_);
  Camera& camera = CameraOf(event.device);
  // A channel status of 0 does not count as an answer.
  if (status == 0 && event.kind == EventKind::kDeviceState) camera.answered = true;
  const std::string code = " (status " + std::to_string(status) + ")";
  if (IsLoginRefusal(status)) {
    // Not tied to video, unlike the connection failure below: a refusal counts even in
    // mid-recording.
    Fail(Name(event.device) + ": " + StatusMeaning(status) + code);
  } else if (IsConnectionFailure(status) && !camera.video) {
    Fail(Name(event.device) + ": the camera cannot be reached: " + StatusMeaning(status) + code);
  }
}

void CameraWatch::OnLog(std::string_view text) {
  std::lock_guard lock(mutex_);
  for (const std::string_view refused : kStreamLoginRefused) {
    if (Contains(text, refused)) {
      Fail("the camera's stream refused the user name or password (" + std::string(text) + ")");
      return;
    }
  }
  const std::size_t failed = text.find(kConnectFailed);
  // The line is not matched to a device, so video from any camera is enough to ignore it. The
  // second part must follow the first.
  if (failed != std::string_view::npos && Contains(text.substr(failed), kChannel) && !any_video_) {
    Fail("the camera cannot be reached (" + std::string(text) + ")");
  }
}

void CameraWatch::OnVideo(int device) {
  std::lock_guard lock(mutex_);
  CameraOf(device).video = true;
  any_video_ = true;
}

std::optional<std::string> CameraWatch::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

// Does not look at the video flag, so it fits only a run in which no camera sent any.
std::string CameraWatch::WhyNoVideo(std::uint32_t seconds) const {
  std::lock_guard lock(mutex_);
  const std::string within = " in " + std::to_string(seconds) + " seconds";
  if (cameras_.empty()) return "no video" + within + ": no camera is configured";
  std::string why;
  // In order of device number, joined as "device 1: ...; device 2: ...". The furthest stage
  // reached decides the text: identified, then answered, then silent.
  for (const auto& [device, camera] : cameras_) {
    if (!why.empty()) why += "; ";
    why += Name(device) + ": ";
    if (!camera.identity.model.empty()) {
      why += "the camera (" + camera.identity.model + ") was identified but sent no video" + within;
    } else if (camera.answered) {
      why += "the camera answered but was not identified" + within;
    } else {
      why += "the camera did not answer" + within;
    }
  }
  return why;
}

CameraWatch::Camera& CameraWatch::CameraOf(int device) {
  // Creates the record at first sight, so a device known only from an event or from video is
  // listed too.
  Camera& camera = cameras_[device];
  camera.identity.device = device;
  return camera;
}

std::string CameraWatch::Name(int device) const {
  std::string name = "device " + std::to_string(device);
  const auto camera = cameras_.find(device);
  if (camera != cameras_.end() && !camera->second.identity.address.empty()) {
    name += " at " + camera->second.identity.address + ":" + std::to_string(camera->second.identity.port);
  }
  return name;
}

void CameraWatch::Fail(std::string line) {
  // The first failure stays; later ones are dropped, as they are often its consequences.
  if (!failure_) failure_ = std::move(line);
}

}  // namespace corvane::host
