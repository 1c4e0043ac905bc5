// Host pan/tilt/zoom commands and the tick's move step.
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "camera/cgi/config_connection.h"
#include "camera/ptz/ptz_state.h"
#include "framework/xml/attributes.h"

namespace {

using corvane::xml::IntAttribute;

enum class HostOpcode : int {
  ZoomIn = 17,
  ZoomOut = 18,
  ZoomStop = 31,
  PanStop = 32,
  PanLeft = 33,
  PanRight = 34,
  TiltDown = 52,
  TiltUp = 53,
  TiltStop = 54,
  SavePreset = 58,
  DeletePreset = 59,
  RecallPreset = 60,
};

// The integer part of the host's Parm, held where p - 1, p + 1 and ~p stay in range; none for a Parm that is
// no finite number.
std::optional<std::int32_t> IntegerPart(double parm) {
  if (!std::isfinite(parm)) return std::nullopt;
  constexpr double kLowest = std::numeric_limits<std::int32_t>::min() + 1;
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max() - 1;
  return static_cast<std::int32_t>(std::clamp(std::trunc(parm), kLowest, kHighest));
}

// Host speeds are Parm + 1 one way and ~Parm (that is -(Parm + 1)) the other; 0 is stop.
std::int32_t Forward(std::int32_t p) { return p + 1; }
std::int32_t Backward(std::int32_t p) { return ~p; }

std::int32_t Count(std::size_t size) {
  return static_cast<std::int32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void PtzState::HandleHostCommand(const TiXmlElement& element, CHTTPConfigConnection* connection) {
  double parm = 0;
  const std::optional<int> opcode = IntAttribute(element, "Opcode");
  if (!IntAttribute(element, "Number") || !opcode || element.QueryDoubleAttribute("Parm", &parm) != TIXML_SUCCESS)
    return;
  const std::optional<std::int32_t> p = IntegerPart(parm);
  if (!p || !isPtz) return;

  switch (static_cast<HostOpcode>(*opcode)) {
    case HostOpcode::ZoomIn: desiredZoom = Forward(*p); return;
    case HostOpcode::ZoomOut: desiredZoom = Backward(*p); return;
    case HostOpcode::ZoomStop: desiredZoom = 0; return;
    case HostOpcode::PanStop: desiredPan = 0; return;
    case HostOpcode::PanLeft: desiredPan = Backward(*p); return;
    case HostOpcode::PanRight: desiredPan = Forward(*p); return;
    case HostOpcode::TiltDown: desiredTilt = Backward(*p); return;
    case HostOpcode::TiltUp: desiredTilt = Forward(*p); return;
    case HostOpcode::TiltStop: desiredTilt = 0; return;
    case HostOpcode::SavePreset: return SavePreset(connection, *p);
    case HostOpcode::DeletePreset: return DeletePreset(connection, *p);
    case HostOpcode::RecallPreset: {
      const std::optional<int> action = IntAttribute(element, "Action");
      const std::optional<int> time = IntAttribute(element, "Time");
      const std::optional<int> alarm = IntAttribute(element, "Alarm");
      if (action && time && alarm) return RecordAlarm(*action, *time, *alarm, *p);
      return RecallFromHost(connection, *p);
    }
  }
}

// The camera names the saved preset with the decimal text of its Number. Then the list is read again.
void PtzState::SavePreset(CHTTPConfigConnection* connection, std::int32_t number) {
  if (presets.contains(number - 1)) {
    expectedPresetCount = Count(presets.size());
    PtzRequest remove = PresetRequest();
    remove.Add("delpos", number);
    remove.Queue(connection);
  } else {
    expectedPresetCount = Count(presets.size() + 1);
  }
  PtzRequest save = PresetRequest();
  save.Add("addpos", number);
  save.Queue(connection);
  refreshBudget = 2;
  QueuePresetListReread(connection);
}

void PtzState::DeletePreset(CHTTPConfigConnection* connection, std::int32_t number) {
  if (const auto preset = presets.find(number - 1); preset != presets.end()) {
    expectedPresetCount = std::max(Count(presets.size()) - 1, 0);
    PtzRequest remove = PresetRequest();
    remove.Add("delpos", preset->second.cameraName);
    remove.Queue(connection);
  }
  refreshBudget = 2;
  QueuePresetListReread(connection);
}

void PtzState::RecallFromHost(CHTTPConfigConnection* connection, std::int32_t number) {
  if (currentPreset == number) return;
  currentPreset = number;
  lastMoveTime = SystemSeconds();
  lastTourStepTime = lastMoveTime;
  RecallPreset(connection, number - 1);
}

// Alarm 1 opens (or restarts) the entry of its Action; Alarm 0 ends it, at its Time.
void PtzState::RecordAlarm(std::int32_t action, std::int32_t time, std::int32_t alarm, std::int32_t number) {
  const std::int64_t at = static_cast<std::int64_t>(time) * AlarmPreset::kSecond;
  if (alarm != 0) {
    alarmPresets[action] = AlarmPreset{at, 0, number};
    return;
  }
  if (const auto entry = alarmPresets.find(action); entry != alarmPresets.end()) entry->second.end = at;
}

void PtzState::Tick(CHTTPConfigConnection* connection, std::time_t now) {
  if (!isPtz) return;
  UpdateAlarmEntries(now);
  // Nothing is sent behind another request, so that movement never piles up behind a slow camera.
  if (connection == nullptr || !connection->IsIdle()) return;
  if (SendMoveCommands(connection, now)) return;
  RunTourStateMachine(connection, alarmPreset - 1, now);
}

bool PtzState::SendMoveCommands(CHTTPConfigConnection* connection, std::time_t now) {
  return hasJoystick ? SendJoystickMoves(connection, now) : SendDiscreteMoves(connection, now);
}

// Each discrete request moves the camera one step, so a movement is repeated at the first tick of every new
// second while a speed is non-zero; a stop sends nothing.
bool PtzState::SendDiscreteMoves(CHTTPConfigConnection* connection, std::time_t now) {
  const bool changed = desiredPan != sentPan || desiredTilt != sentTilt || desiredZoom != sentZoom;
  if (!changed && now <= lastSendTime) return false;
  sentPan = desiredPan;
  sentTilt = desiredTilt;
  sentZoom = desiredZoom;
  if (!changed && sentPan == 0 && sentTilt == 0 && sentZoom == 0) return false;

  BuildPanRequest(connection);
  BuildTiltRequest(connection);
  BuildZoomRequest(connection);
  if (changed) {
    lastMoveTime = now;
    moving = desiredPan != 0 || desiredTilt != 0 || desiredZoom != 0;
  }
  return true;
}

// The joystick keeps moving until told otherwise: one request for each change of the speeds.
bool PtzState::SendJoystickMoves(CHTTPConfigConnection* connection, std::time_t now) {
  const bool panTiltChanged = desiredPan != sentPan || desiredTilt != sentTilt;
  const bool zoomChanged = desiredZoom != sentZoom;
  if (!panTiltChanged && !zoomChanged) return false;

  if (panTiltChanged) {
    lastMoveTime = now;
    sentPan = desiredPan;
    sentTilt = desiredTilt;
    const PtzRequest request = BuildJoystickRequest();
    if (desiredPan != 0 || desiredTilt != 0)
      moving = true;
    else if (sentZoom == 0)
      moving = false;
    request.Queue(connection);
  }
  if (zoomChanged) {
    lastMoveTime = now;
    sentZoom = desiredZoom;
    const PtzRequest request = BuildContinuousZoomRequest();
    if (sentPan == 0 && sentTilt == 0) moving = desiredZoom != 0;
    request.Queue(connection);
  }
  return true;
}
