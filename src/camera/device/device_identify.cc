// Identification: what a getparam answer says about the camera, and what the device makes of it.
#include <algorithm>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"

namespace {

constexpr std::uint32_t kDigitalPorts = 9;  // probed as 0..8: cameras count from 0 or from 1

std::string ValueOr(const CameraParams& params, std::initializer_list<std::string_view> names,
                    const std::string& fallback) {
  std::optional<std::string> value = FindValue(params, names);
  return value ? *value : fallback;
}

// The "timezone" option keeps the camera's own zone when its first blank-separated word is "camera".
bool ResetsZone(const AddressOptions& options) {
  const std::optional<std::string> option = options.Find("timezone");
  if (!option) return true;
  const std::size_t start = option->find_first_not_of(" \t");
  if (start == std::string::npos) return true;
  const std::size_t end = option->find_first_of(" \t", start);
  return option->substr(start, end == std::string::npos ? std::string::npos : end - start) != "camera";
}

}  // namespace

void CDevice::ParseCameraParameters(const CameraParams& params) {
  const std::string model = ValueOr(params, {"system.modelname", "system_info_modelname"}, "");
  const std::string serial = ValueOr(params, {"system.serialnumber", "system_info_serialnumber"}, "");
  const std::string firmware = ValueOr(params, {"system.firmwareversion", "system_info_firmwareversion"}, "");
  const std::string streams = ValueOr(params, {"capability_nmediastream"}, "1");

  if (model.empty()) {
    RefreshPresets(params);
  } else {
    if (!model_name_.empty() && model_name_ != model) {
      for (auto& input : inputs_) input.reset();
      inputs_.clear();
    }
    if (serial.empty() || firmware.empty() || streams.empty()) {
      RefreshPresets(params);
    } else {
      // A camera reports at most five media streams for a channel; a larger count is not believed.
      const auto stream_count = static_cast<std::uint32_t>(std::clamp(LeadingNumber(streams), 0, 5));
      Identify(params, model, serial, firmware, stream_count);
    }
  }
  BuildImplementations(params);
}

void CDevice::Identify(const CameraParams& params, const std::string& model, const std::string& serial,
                       const std::string& firmware, std::uint32_t streams) {
  parameters_known_ = 1;
  changed_ = 1;
  model_name_ = model;
  serial_ = serial;
  firmware_ = firmware;
  Log(kLogStatus, "Device(%s): Identified camera - %s, MAC %s, FW %s.", host().c_str(), model.c_str(), serial.c_str(),
      firmware.c_str());
  const bool vs8102 = Lowercase(model).find("vs8102") != std::string::npos;

  std::uint32_t base = 0;
  std::uint32_t made = 0;
  CountChannels(params, base, made);
  alarm_state_.Init(video_channel_count_);

  for (std::uint32_t channel = 0; channel < made; ++channel) {
    for (std::uint32_t stream = 0; stream < streams; ++stream) {
      corvane::CInput* input = GetInput(channel, stream);
      if (input == nullptr) continue;
      input->channelBase = base;
      input->channelCount = video_channel_count_;
      input->multiChannel = (video_channel_count_ > 1 || vs8102) ? 1 : 0;
    }
  }

  DetectTimeParameters(params);
  AddTimeSyncParameters(time_sync_, *this, IdentificationTimeServer(), ResetsZone(address_options_));
  QueueTimeAndIoDefaults(params, base);
  DetectPtz(params, base);
}

// An eight-channel video server is served as two devices of four channels: the one configured with the
// server's second address takes camera channels 4..7.
void CDevice::CountChannels(const CameraParams& params, std::uint32_t& base, std::uint32_t& made) {
  std::optional<std::int32_t> server_channels;
  if (auto value = FindValue(params, {"capability_nvideoin"})) server_channels = std::max(LeadingNumber(*value), 0);
  const std::optional<std::string> second_address = FindValue(params, {"network_ipaddress2"});
  const auto server_base = [&]() -> std::uint32_t {
    const bool second_half = server_channels && *server_channels > static_cast<std::int32_t>(kMaxChannels) &&
                             second_address && *second_address == host();
    return second_half ? kMaxChannels : 0;
  };

  if (!inputs_.empty()) {
    std::uint32_t count = 0;
    while (count < inputs_.size() && params.count(ParamName("video.enable.%u", count)) != 0) ++count;
    if (count > 0) {
      video_channel_count_ = count;
      // The base follows the server's second address here too, or a re-identified second half would
      // serve the first half's channels.
      base = server_base();
      made = std::min(count, kMaxChannels);
      return;
    }
  }
  if (!server_channels) {
    video_channel_count_ = 1;
    base = 0;
  } else {
    base = server_base();
    video_channel_count_ = std::min(static_cast<std::uint32_t>(*server_channels), kMaxChannels);
  }
  made = video_channel_count_;
}

void CDevice::QueueTimeAndIoDefaults(const CameraParams& params, std::uint32_t base) {
  if (base == 0) {
    for (std::uint32_t n = 0; n < kDigitalPorts; ++n) {
      const std::vector<std::string> inputs = {ParamName("di_i%u_normalstate", n), ParamName("system.di%u", n)};
      const std::vector<std::string> outputs = {ParamName("do_i%u_normalstate", n), ParamName("system.do%u", n)};
      for (const auto* names : {&inputs, &outputs}) {
        CameraParams::const_iterator found;
        if (!FindParam(params, *names, found)) continue;
        std::string value;
        DefaultDioNormalState(found->first, value);
        if (!value.empty()) AddParam(found->first, value);
      }
    }
  }
  SendRequest(kSetParameters);
}

void CDevice::DetectPtz(const CameraParams& params, std::uint32_t base) {
  ptz_supported_ = 0;
  if (base != 0) return;
  for (const auto& input : inputs_) {
    if (input->streamIndex != 0) continue;
    PtzState& ptz = input->ptz;
    ptz.ParseCapabilities(this, params, /*fullPass=*/true, model_name_);
    if (ptz.isPtz && ptz.maxPresets > 0) ptz_supported_ = 1;
    if (ptz_supported_ == 0) continue;
    if (ptz.hasJoystick)
      Log(kLogStatus, "Device(%s): PTZ supported, with joystick CGI.", host().c_str());
    else
      Log(kLogStatus, "Device(%s): PTZ supported, no joystick CGI.", host().c_str());
  }
}

void CDevice::RefreshPresets(const CameraParams& params) {
  for (const auto& input : inputs_) {
    std::vector<std::string> keys;
    PtzState::PresetNameKeys(keys, 0, input->ptz.channel);
    CameraParams::const_iterator found;
    if (FindParam(params, keys, found) && input->ptz.ParseCapabilities(this, params, /*fullPass=*/false, model_name_))
      changed_ = 1;
  }
}

void CDevice::BuildImplementations(const CameraParams& params) {
  for (const auto& input : inputs_) {
    bool changed = false;
    if (input->CreateImplementation(this, params, &changed, model_name_) == 0) RequestParameters(input->streamIndex);
    if (changed) changed_ = 1;
  }
}

void CDevice::DefaultDioNormalState(const std::string& name, std::string& value) {
  const bool normal_state = name.find("_normalstate") != std::string::npos;
  if (!normal_state) return;
  if (name.find("di_i") != std::string::npos)
    value = "high";
  else if (name.find("do_i") != std::string::npos)
    value = "open";
}

void CDevice::DetectTimeParameters(const CameraParams& params) { time_sync_.Detect(params); }

// The host's time server when it has named one, else the address by which the camera reaches this host.
std::string CDevice::IdentificationTimeServer() const {
  const std::string server = ResolveTimeServer(GetPluginInstance().time_server);
  return server.empty() ? local_address() : server;
}

void CDevice::TimeServerChanged() {
  if (parameters_known_ != 0) SendRequest(kGetParameters);
  if (AddTimeSyncParameters(time_sync_, *this, IdentificationTimeServer(), /*reset_zone=*/true))
    SendRequest(kSetParameters);
}
