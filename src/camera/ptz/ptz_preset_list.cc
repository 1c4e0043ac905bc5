// What a getparam answer says of a channel's pan/tilt/zoom: its capabilities and its preset list.
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "camera/ptz/ptz_state.h"

namespace {

// A speed-level count, read by strtoul's rules (leading blanks and a sign accepted); a count that does not fit
// leaves the level as it is.
void ReadLevelCount(const CameraParams& parameters, const char* name, std::int32_t& level) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return;
  errno = 0;
  const unsigned long count = std::strtoul(found->second.c_str(), nullptr, 10);
  if (errno == 0) level = static_cast<std::int32_t>(count);
}

}  // namespace

void PtzState::PresetNameKeys(std::vector<std::string>& keys, std::int32_t index, std::uint32_t channel) {
  keys = {ParamName("camctrl.presetname.%d", index), ParamName("camctrl_c%u_preset_i%d_name", channel, index)};
}

bool PtzState::ParseCapabilities(CHTTPConfigConnection* connection, const CameraParams& parameters, bool fullPass,
                                 const std::string& model) {
  if (fullPass)
    ReadCapabilities(parameters, model);
  else
    isPtz = true;
  if (FindValue(parameters, {ParamName("camctrl_c%u_isptz", channel)}) == "0") isPtz = false;

  const bool changed = ReadPresetList(connection, parameters);

  // A save or delete the camera has not finished yet shows as a count other than the one expected.
  if (static_cast<std::size_t>(expectedPresetCount) != presets.size()) {
    SpendRefresh();
    if (refreshBudget > 0) QueuePresetListReread(connection);
  }
  if (maxPresets == 0) isPtz = false;
  std::erase_if(presets, [&](const auto& entry) { return static_cast<std::uint64_t>(entry.first) >= maxPresets; });
  if (tour.size() > maxPresets) tour.resize(maxPresets);
  cameraIdPart = FindValue(parameters, {ParamName("camctrl_c%u_cameraid", channel)});
  return changed;
}

void PtzState::ReadCapabilities(const CameraParams& parameters, const std::string& model) {
  const std::string lower = Lowercase(model);

  hasJoystick = false;
  // These models report the joystick CGI but do not move by it.
  if (lower.find("vs8102") == std::string::npos && lower.find("vs8100") == std::string::npos) {
    const auto joystick = parameters.find("capability_joystick");
    if (joystick != parameters.end()) hasJoystick = joystick->second == "1";
  }
  SetDefaultSpeedLevels(lower, panLevels, tiltLevels, zoomLevels);
  ReadLevelCount(parameters, "capability_ptz_panspeedlv", panLevels);
  ReadLevelCount(parameters, "capability_ptz_tiltspeedlv", tiltLevels);
  ReadLevelCount(parameters, "capability_ptz_zoomspeedlv", zoomLevels);
  isPtz = true;
}

// The preset slots are the consecutive preset-name parameters from index 0; an empty name is a free slot.
bool PtzState::ReadPresetList(CHTTPConfigConnection* connection, const CameraParams& parameters) {
  maxPresets = 0;
  bool changed = false;
  std::vector<std::string> keys;
  for (std::int32_t index = 0; index < std::numeric_limits<std::int32_t>::max(); ++index) {
    PresetNameKeys(keys, index, channel);
    CameraParams::const_iterator found;
    if (!FindParam(parameters, keys, found)) break;
    if (TakePresetName(connection, index, found->second)) changed = true;
    if (index == 0) {
      const bool perChannel = found->first.find(ParamName("_c%u_", channel)) != std::string::npos;
      channelPart = perChannel ? ParamName("channel=%u", channel) : std::string();
    }
    maxPresets = static_cast<std::uint64_t>(index) + 1;
  }
  return changed;
}

// True when the entry was added or dropped.
bool PtzState::TakePresetName(CHTTPConfigConnection* connection, std::int32_t index, const std::string& value) {
  const auto entry = presets.find(index);
  if (entry == presets.end()) {
    if (value.empty()) return false;
    presets[index] = PtzPreset{"Preset " + std::to_string(index + 1), value};
    return true;
  }
  if (!value.empty()) {
    entry->second.cameraName = value;
    return false;
  }
  // The camera may not have finished a save or delete: ask again while the budget lasts, then drop the entry.
  SpendRefresh();
  if (refreshBudget < 0) {
    presets.erase(entry);
    return true;
  }
  QueuePresetListReread(connection);
  return false;
}

void PtzState::SpendRefresh() {
  if (refreshBudget > std::numeric_limits<std::int32_t>::min()) --refreshBudget;
}
