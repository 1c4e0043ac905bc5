// The record's start, the camera's default speed levels and the host-speed-to-level arithmetic.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "camera/ptz/ptz_state.h"

namespace {

constexpr std::int32_t kDefaultLevels = 5;
constexpr std::int32_t kDefaultSpeedMax = 8;
constexpr std::int32_t kSpeedDomeJoystickMax = 127;
// Host magnitudes beyond these count as the limit.
constexpr std::int32_t kMoveSpeedLimit = 64;
constexpr std::int32_t kZoomSpeedLimit = 4;

// Truncates toward zero, held to +-INT32_MAX so that the magnitude of a level can always be taken.
std::int32_t TruncateToLevel(double value) {
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  if (value >= kMax) return std::numeric_limits<std::int32_t>::max();
  if (value <= -kMax) return -std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// 1 maps to level 1, `limit` and above to `max`, linearly between, the sign kept. The arithmetic is done in
// this order in double precision, so that the steps fall where the cameras expect them.
std::int32_t ScaleSpeed(std::int32_t speed, std::int32_t max, std::int32_t limit) {
  if (speed == 0) return 0;
  std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(speed));
  if (magnitude > limit) magnitude = limit;
  const double sign = speed < 0 ? -1.0 : 1.0;
  return TruncateToLevel(((max - 1.0) / (limit - 1) * static_cast<double>(magnitude - 1) + 1.0) * sign);
}

}  // namespace

PtzState::PtzState(std::uint32_t channel) : channel(channel) {}

void PtzState::SetDefaultSpeedLevels(const std::string& model, std::int32_t& pan, std::int32_t& tilt,
                                     std::int32_t& zoom) {
  pan = kDefaultLevels;
  tilt = kDefaultLevels;
  zoom = kDefaultLevels;
  zoomSpeedMax = kDefaultSpeedMax;
  // Speed domes take the joystick's full range.
  joystickMax = model.starts_with("sd") ? kSpeedDomeJoystickMax : kDefaultSpeedMax;
}

std::int32_t PtzState::ScalePanSpeed(std::int32_t speed) const { return ScaleSpeed(speed, panLevels, kMoveSpeedLimit); }

std::int32_t PtzState::ScaleTiltSpeed(std::int32_t speed) const {
  return ScaleSpeed(speed, tiltLevels, kMoveSpeedLimit);
}

std::int32_t PtzState::ScaleJoystickSpeed(std::int32_t speed) const {
  return ScaleSpeed(speed, joystickMax, kMoveSpeedLimit);
}

std::int32_t PtzState::ScaleZoomSpeed(std::int32_t speed) const {
  return ScaleSpeed(speed, zoomLevels, kZoomSpeedLimit);
}

std::int32_t PtzState::ScaleContinuousZoomSpeed(std::int32_t speed) const {
  return ScaleSpeed(speed, zoomSpeedMax, kZoomSpeedLimit);
}
