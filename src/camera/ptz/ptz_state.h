// PtzState: the pan/tilt/zoom record of one video input's channel.
//
// It holds what was learnt from the camera (whether the channel has pan/tilt/zoom, joystick support, speed
// levels, presets), what the host asked for (speeds, presets, the tour and alarm presets) and the state the
// device's tick needs to turn the host's wishes into camera requests. Touched only by camera control: the
// device's command handling, tick, identification and description, and the input that owns it. Loop thread
// only.
//
// A host command only records a wish (a speed, an alarm entry) or queues a preset request at once. The tick
// sends movement while the configuration connection is idle: without the joystick CGI one discrete step per
// new second while a speed is non-zero, with it one joystick request whenever the speeds change. Then the
// tour and alarm-preset machine runs.
//
// Every request is queued on the device's CHTTPConfigConnection as a GET whose items go out through
// AddParam, which encodes the camera's and the host's text (preset names, the camera id) once.
//
// Host speeds are stored one larger than the host's Parm and signed: Parm + 1 for right, up and tele,
// ~Parm for left, down and wide, 0 for stop.
#ifndef CORVANE_CAMERA_PTZ_PTZ_STATE_H_
#define CORVANE_CAMERA_PTZ_PTZ_STATE_H_

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/cgi/camera_params.h"

class CHTTPConfigConnection;
class TiXmlElement;

struct PtzPreset {
  std::string name;        // as reported to the host
  std::string cameraName;  // the camera's own name, which recall and delete requests carry
};

// Alarm times are seconds in the upper 32 bits, 0 below.
struct AlarmPreset {
  static constexpr std::int64_t kSecond = std::int64_t{1} << 32;

  std::int64_t start = 0;
  std::int64_t end = 0;  // 0 while the alarm lasts
  std::int32_t preset = 0;
};

// Where the tour and alarm-preset machine stands.
enum class TourState : std::int32_t {
  Idle = 0,             // no tour step and no alarm preset in progress
  Touring = 3,          // the tour runs
  Alarm = 4,            // an alarm preset was recalled while idle
  TourPaused = 5,       // the user moved the camera during the tour
  TourAlarm = 6,        // an alarm preset was recalled during the tour
  AlarmPaused = 7,      // the user moved the camera while an alarm preset (from idle) was shown
  TourAlarmPaused = 8,  // the user moved the camera while an alarm preset (from the tour) was shown
};

// One camera request before it is queued: the path of its GET line and its name=value items, which go out
// through AddParam in this order. A path may carry a fixed query of its own ("getparam.cgi?camctrl").
struct PtzRequest {
  std::string path;
  std::vector<std::pair<std::string, std::string>> items;

  bool empty() const { return path.empty(); }
  void Add(std::string name, std::string value) { items.emplace_back(std::move(name), std::move(value)); }
  void Add(std::string name, std::int32_t value) { Add(std::move(name), std::to_string(value)); }
  // Queues the request; nothing without a connection or for an empty request.
  void Queue(CHTTPConfigConnection* connection) const;
};

class PtzState {
 public:
  explicit PtzState(std::uint32_t channel);

  // --- Camera description ---
  // Reads the channel's pan/tilt/zoom description; with fullPass the capabilities first. Re-reads of the
  // preset list are queued on `connection` (none without one). True when the preset list changed in a way
  // the host must see.
  bool ParseCapabilities(CHTTPConfigConnection* connection, const CameraParams& parameters, bool fullPass,
                         const std::string& model);
  // Five pan, tilt and zoom levels, zoomSpeedMax 8, joystickMax 127 for a lower-cased model that begins
  // with "sd", else 8.
  void SetDefaultSpeedLevels(const std::string& model, std::int32_t& pan, std::int32_t& tilt, std::int32_t& zoom);
  // The two candidate preset-name parameters of preset `index` on `channel`, older dotted name first.
  static void PresetNameKeys(std::vector<std::string>& keys, std::int32_t index, std::uint32_t channel);

  // --- Speeds: host speed to camera level, the sign kept; magnitudes above 64 (zoom: 4) count as the limit ---
  std::int32_t ScalePanSpeed(std::int32_t speed) const;
  std::int32_t ScaleTiltSpeed(std::int32_t speed) const;
  std::int32_t ScaleJoystickSpeed(std::int32_t speed) const;
  std::int32_t ScaleZoomSpeed(std::int32_t speed) const;
  std::int32_t ScaleContinuousZoomSpeed(std::int32_t speed) const;

  // --- Host commands and the tick ---
  // One host pan/tilt/zoom command (an Input element with an Opcode).
  void HandleHostCommand(const TiXmlElement& element, CHTTPConfigConnection* connection);
  // The periodic step, from the device's tick for every connected input; `now` in Unix seconds.
  void Tick(CHTTPConfigConnection* connection, std::time_t now);
  // The move step of the tick; true when it handled a movement (the tour then waits a tick).
  bool SendMoveCommands(CHTTPConfigConnection* connection, std::time_t now);
  // One discrete step from sentPan, sentTilt or sentZoom; nothing for level 0.
  void BuildPanRequest(CHTTPConfigConnection* connection);
  void BuildTiltRequest(CHTTPConfigConnection* connection);
  void BuildZoomRequest(CHTTPConfigConnection* connection);
  // The joystick request from sentPan and sentTilt; the continuous zoom request from sentZoom, empty while
  // pan or tilt moves. The caller queues them.
  PtzRequest BuildJoystickRequest();
  PtzRequest BuildContinuousZoomRequest();
  // Queues the recall of the preset at `index`, when there is one.
  void RecallPreset(CHTTPConfigConnection* connection, std::int32_t index);

  // --- Tour and alarm presets ---
  // One step of the machine; alarmIndex is the index of the alarm preset (alarmPreset - 1).
  void RunTourStateMachine(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now);
  // Moves the tour to its next entry; true when a recall was queued.
  bool AdvanceTour(CHTTPConfigConnection* connection, std::time_t now);

  // --- The host's preset description ---
  bool ReadPresetsXml(const TiXmlElement& element);
  void WritePresetsXml(TiXmlElement& parent) const;

  TourState tourState = TourState::Idle;
  bool hasJoystick = false;
  std::int32_t panLevels = -1;
  std::int32_t tiltLevels = -1;
  std::int32_t zoomLevels = -1;
  std::int32_t joystickMax = 8;
  std::int32_t zoomSpeedMax = 8;
  std::map<std::int32_t, PtzPreset> presets;  // by index = host preset Number - 1
  std::uint64_t maxPresets = 0;               // consecutive preset-name parameters of the camera
  std::vector<std::int32_t> tour;             // preset indexes in tour order
  std::int32_t tourIndex = 0;                 // position in `tour` of the last tour step
  bool isPtz = false;
  std::uint32_t channel;
  std::string channelPart;                  // "channel=<channel>" when the camera names presets per channel
  std::optional<std::string> cameraIdPart;  // the camera's camctrl_c<channel>_cameraid, sent as camid
  std::int64_t lastMoveTime = 0;
  std::int64_t lastSendTime = 0;
  std::int64_t lastTourStepTime = 0;
  bool tourEnabled = false;
  std::int32_t tourDwell = 0;      // seconds at each tour preset
  std::int32_t tourIdle = 0;       // quiet seconds after movement or an alarm before the tour resumes
  std::int32_t currentPreset = 0;  // Number the camera was last sent to by a recall or tour step; 0 after a move
  std::int32_t alarmPreset = 0;    // Number of the newest alarm entry's preset
  std::map<std::int32_t, AlarmPreset> alarmPresets;  // by the host's Action
  std::int32_t refreshBudget = 1;                    // more re-reads of the camera's preset list allowed
  std::int32_t expectedPresetCount = 0;
  std::int32_t desiredPan = 0;
  std::int32_t desiredTilt = 0;
  std::int32_t desiredZoom = 0;
  std::int32_t sentPan = 0;
  std::int32_t sentTilt = 0;
  std::int32_t sentZoom = 0;
  bool moving = false;
  bool alarmPresetActive = false;

 private:
  // ParseCapabilities, in steps.
  void ReadCapabilities(const CameraParams& parameters, const std::string& model);
  bool ReadPresetList(CHTTPConfigConnection* connection, const CameraParams& parameters);
  bool TakePresetName(CHTTPConfigConnection* connection, std::int32_t index, const std::string& value);
  void SpendRefresh();

  // Host commands.
  void SavePreset(CHTTPConfigConnection* connection, std::int32_t number);
  void DeletePreset(CHTTPConfigConnection* connection, std::int32_t number);
  void RecallFromHost(CHTTPConfigConnection* connection, std::int32_t number);
  void RecordAlarm(std::int32_t action, std::int32_t time, std::int32_t alarm, std::int32_t number);

  // The move step, with and without the joystick CGI.
  bool SendJoystickMoves(CHTTPConfigConnection* connection, std::time_t now);
  bool SendDiscreteMoves(CHTTPConfigConnection* connection, std::time_t now);
  void QueueStep(CHTTPConfigConnection* connection, const char* name, const char* forward, const char* backward,
                 const char* speedName, std::int32_t level);

  // Requests.
  static std::int64_t SystemSeconds();
  PtzRequest CamctrlRequest() const;
  PtzRequest PresetRequest() const;
  static void QueuePresetListReread(CHTTPConfigConnection* connection);

  // The tour machine: alarm entries, then one function per state.
  void UpdateAlarmEntries(std::time_t now);
  void OnIdle(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now);
  void OnTouring(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now);
  void OnAlarm();
  void OnTourPaused(CHTTPConfigConnection* connection, std::time_t now);
  void OnTourAlarm(CHTTPConfigConnection* connection, std::time_t now);
  void OnAlarmPaused(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now);
  void OnTourAlarmPaused(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now);
  bool IdleTimeOver(std::int64_t since, std::time_t now) const { return now - since > tourIdle; }
};

#endif  // CORVANE_CAMERA_PTZ_PTZ_STATE_H_
