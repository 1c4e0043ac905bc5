// The camera requests of pan/tilt/zoom: camctrl.cgi moves, recall.cgi and preset.cgi, and the re-read of
// the preset list.
//
// camctrl and recall requests of a camera that names its presets per channel go to viewer/ and name the
// channel first; preset requests then go to operator/, else to admin/.
#include <cmath>

#include "camera/cgi/config_connection.h"
#include "camera/ptz/ptz_state.h"
#include "platform/clock.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

void PtzRequest::Queue(CHTTPConfigConnection* connection) const {
  if (connection == nullptr || empty()) return;
  for (const auto& [name, value] : items) connection->AddParam(name, value);
  connection->SendRequest(("GET " + path).c_str());
}

std::int64_t PtzState::SystemSeconds() { return corvane::clock::WallNs() / kNsPerSecond; }

PtzRequest PtzState::CamctrlRequest() const {
  PtzRequest request;
  if (channelPart.empty()) {
    request.path = "/cgi-bin/camctrl.cgi";
  } else {
    request.path = "/cgi-bin/viewer/camctrl.cgi";
    request.Add("channel", std::to_string(channel));
  }
  if (cameraIdPart) request.Add("camid", *cameraIdPart);
  return request;
}

PtzRequest PtzState::PresetRequest() const {
  PtzRequest request;
  if (channelPart.empty()) {
    request.path = "/cgi-bin/admin/preset.cgi";
  } else {
    request.path = "/cgi-bin/operator/preset.cgi";
    request.Add("channel", std::to_string(channel));
  }
  return request;
}

void PtzState::QueuePresetListReread(CHTTPConfigConnection* connection) {
  PtzRequest{"/cgi-bin/admin/getparam.cgi?camctrl", {}}.Queue(connection);
}

void PtzState::RecallPreset(CHTTPConfigConnection* connection, std::int32_t index) {
  const auto preset = presets.find(index);
  if (preset == presets.end()) return;
  PtzRequest request;
  if (channelPart.empty()) {
    request.path = "/cgi-bin/recall.cgi";
  } else {
    request.path = "/cgi-bin/viewer/recall.cgi";
    request.Add("channel", std::to_string(channel));
  }
  request.Add("recall", preset->second.cameraName);
  request.Queue(connection);
}

void PtzState::BuildPanRequest(CHTTPConfigConnection* connection) {
  QueueStep(connection, "move", "right", "left", "speedpan", ScalePanSpeed(sentPan));
}

void PtzState::BuildTiltRequest(CHTTPConfigConnection* connection) {
  QueueStep(connection, "move", "up", "down", "speedtilt", ScaleTiltSpeed(sentTilt));
}

void PtzState::BuildZoomRequest(CHTTPConfigConnection* connection) {
  QueueStep(connection, "zoom", "tele", "wide", "speedzoom", ScaleZoomSpeed(sentZoom));
}

// A positive level goes the forward way, a negative one the other way at its magnitude; 0 sends nothing.
void PtzState::QueueStep(CHTTPConfigConnection* connection, const char* name, const char* forward, const char* backward,
                         const char* speedName, std::int32_t level) {
  if (level == 0) return;
  PtzRequest request = CamctrlRequest();
  request.Add(name, level > 0 ? forward : backward);
  request.Add(speedName, level > 0 ? level : -level);
  request.Queue(connection);
  lastSendTime = SystemSeconds();
  currentPreset = 0;
}

PtzRequest PtzState::BuildJoystickRequest() {
  const std::int32_t vx = ScaleJoystickSpeed(sentPan);
  const std::int32_t vy = ScaleJoystickSpeed(sentTilt);
  const float length =
      std::sqrt(static_cast<float>(vx) * static_cast<float>(vx) + static_cast<float>(vy) * static_cast<float>(vy));
  const std::int32_t vs = length >= static_cast<float>(joystickMax) ? joystickMax : static_cast<std::int32_t>(length);
  PtzRequest request = CamctrlRequest();
  request.Add("vx", vx);
  request.Add("vy", vy);
  request.Add("vs", vs);
  lastSendTime = SystemSeconds();
  currentPreset = 0;
  return request;
}

PtzRequest PtzState::BuildContinuousZoomRequest() {
  lastSendTime = SystemSeconds();
  currentPreset = 0;
  // A joystick move in progress takes no zoom.
  if (sentPan != 0 || sentTilt != 0) return {};
  PtzRequest request = CamctrlRequest();
  const std::int32_t speed = ScaleContinuousZoomSpeed(sentZoom);
  if (sentZoom > 0) {
    request.Add("zooming", "tele");
    request.Add("zs", speed);
  } else if (sentZoom < 0) {
    request.Add("zooming", "wide");
    request.Add("zs", -speed);
  } else {
    request.Add("zoom", "stop");
  }
  return request;
}
