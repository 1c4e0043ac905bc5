// Configure: a new camera answer brings the owner input into line with the camera's current settings for
// its channel and stream, and remembers under which names the camera answered, for later setparam requests.
#include <algorithm>
#include <string>
#include <vector>

#include "camera/cgi/config_connection.h"
#include "camera/input/input.h"
#include "camera/settings/vivotek_stream_settings.h"
#include "framework/host/host_interface.h"
#include "rtsp/input/rtsp_input_impl.h"

namespace corvane {
namespace {

using Names = std::vector<std::string>;

constexpr std::uint32_t kStreamMode = 3;
constexpr std::int32_t kBestQuality = 10;
constexpr std::int32_t kWorstQuality = 2;
constexpr std::int32_t kQuantSteps = 5;  // quants 1..5 map to qualities 2..10

// What the camera's answer says for each codec, and where the owner keeps it.
struct Codec {
  const char* word;  // in the camera's names, and in its codec-type value
  std::uint32_t id;
  std::int32_t CInput::*frameRate;
  std::string CInput::*frameRateParam;
  std::int32_t CInput::*quality;
  std::string CInput::*qualityParam;
  std::uint32_t CInput::*cbr;
};

// In the order the camera's codec-type value is searched, which is also the order of their settings.
constexpr Codec kCodecs[] = {
    {"h265", 6, &CInput::frameRateH265, &CInput::frameRateParamH265, &CInput::qualityH265, &CInput::qualityParamH265,
     &CInput::cbrH265},
    {"h264", 5, &CInput::frameRateH264, &CInput::frameRateParamH264, &CInput::qualityH264, &CInput::qualityParamH264,
     &CInput::cbrH264},
    {"mpeg4", 4, &CInput::frameRateMpeg4, &CInput::frameRateParamMpeg4, &CInput::qualityMpeg4,
     &CInput::qualityParamMpeg4, &CInput::cbrMpeg4},
    {"mjpeg", 0, &CInput::frameRateMjpeg, &CInput::frameRateParamMjpeg, &CInput::qualityMjpeg,
     &CInput::qualityParamMjpeg, &CInput::cbrMjpeg},
};

struct Image {
  ImageSetting CInput::*setting;
  const char* word;
  std::int32_t halfRange;
};

constexpr Image kImages[] = {
    {&CInput::brightness, "brightness", 5}, {&CInput::contrast, "contrast", 5},   {&CInput::hue, "hue", 5},
    {&CInput::saturation, "saturation", 5}, {&CInput::sharpness, "sharpness", 3},
};

// A stream setting of one codec: the camera-specific name, then the dotted names of older firmware.
Names CodecSettingNames(std::uint32_t c, std::uint32_t s, const char* codec, const char* word, const char* dotted) {
  return {"videoin_c" + std::to_string(c) + "_s" + std::to_string(s) + "_" + codec + "_" + word, dotted,
          std::string(dotted) + "." + std::to_string(c)};
}

// An image value: "image_c<c>_<word>", "image.<word>", "image.<word>.<c>".
Names ImageNames(std::uint32_t c, const std::string& word) {
  return {"image_c" + std::to_string(c) + "_" + word, "image." + word, "image." + word + "." + std::to_string(c)};
}

// The camera's quant 1..5 (1 best) as the host's quality 2..10.
std::int32_t QualityOfQuant(std::int32_t quant) {
  if (quant > kQuantSteps) return kBestQuality;
  if (quant < 1) return kWorstQuality;
  return 2 * quant;
}

}  // namespace

std::int32_t CRtspInputImpl::Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                       const std::string& model) {
  bool unused = false;
  bool& change = changed != nullptr ? *changed : unused;
  change = false;
  CInput& owner = *owner_;
  owner.model = model;
  const bool ok = ReadCameraSetup(params);
  if (ok) change = true;
  owner.streamMode = kStreamMode;

  const std::uint32_t c = owner.CameraChannel();
  const std::uint32_t s = owner.streamIndex;
  CameraParams::const_iterator found;

  if (FindParam(params, {ParamName("videoin_c%u_s%u_codectype", c, s)}, found)) {
    owner.restartRequested = 0;
    const Codec* codec = nullptr;
    for (const Codec& each : kCodecs)
      if (codec == nullptr && found->second.find(each.word) != std::string::npos) codec = &each;
    if (codec == nullptr) {
      Disconnect(false);
      Log(kLogError, "Input(%s): Unsupported codec.", owner.name.c_str());
      return 0;
    }
    owner.standard = codec->id;
    owner.codecParam = SetparamName(found->first);
    change = true;
  }

  const ChannelStream key(c, s);
  const auto standard = static_cast<std::int32_t>(owner.standard);
  if (ok) {
    if (!owner.streamSettings) owner.streamSettings.reset(new VivotekStreamSettings(&owner, "StreamSettings"));
    VivotekStreamSettings* settings = AsVivotekSettings(owner.streamSettings);
    // A camera without rate control for the codec has no stream settings to offer.
    if (settings != nullptr && !settings->BuildRateControlModesForCodec(connection, params, key, standard))
      owner.streamSettings.reset();
  } else if (VivotekStreamSettings* settings = AsVivotekSettings(owner.streamSettings)) {
    settings->ReadRateControl(connection, params, key, standard);
  }

  if (FindParam(params,
                {ParamName("videoin_c%u_s%u_resolution", c, s), "video.resolution", "video.size",
                 ParamName("video.size.%u", c)},
                found)) {
    owner.restartRequested = 0;
    owner.resolutionParam = SetparamName(found->first);
    auto entry = owner.resolutions.find(found->second);
    if (entry == owner.resolutions.end()) {
      entry = std::find_if(owner.resolutions.begin(), owner.resolutions.end(),
                           [&](const auto& item) { return EqualsNoCase(item.second.cameraValue, found->second); });
    }
    if (entry == owner.resolutions.end()) {
      Disconnect(false);
      Log(kLogError, "Input(%s): Unrecognized resolution.", owner.name.c_str());
      return 0;
    }
    owner.width = static_cast<std::uint32_t>(entry->second.width);
    owner.height = static_cast<std::uint32_t>(entry->second.height);
    owner.forcedFrameRate = static_cast<std::uint32_t>(entry->second.maxFrameRate);
    change = true;
  }

  for (const Codec& codec : kCodecs) {
    if (FindParam(params, CodecSettingNames(c, s, codec.word, "maxframe", "video.maxframe"), found)) {
      owner.*codec.frameRateParam = SetparamName(found->first);
      owner.*codec.frameRate = LeadingNumber(found->second);
      change = true;
    }
  }
  for (const Codec& codec : kCodecs) {
    if (FindParam(params, CodecSettingNames(c, s, codec.word, "quant", "video.quant"), found)) {
      owner.*codec.qualityParam = SetparamName(found->first);
      owner.*codec.quality = QualityOfQuant(LeadingNumber(found->second));
      change = true;
    }
  }

  for (const Image& image : kImages) {
    ImageSetting& setting = owner.*image.setting;
    if (FindParam(params, ImageNames(c, std::string(image.word) + "percent"), found)) {
      setting.SetFromCamera(found->first, found->second, true, image.halfRange);
      change = true;
    } else if (FindParam(params, ImageNames(c, image.word), found)) {
      setting.SetFromCamera(found->first, found->second, false, image.halfRange);
      change = true;
    } else if (ok) {
      setting.value = -1;
      setting.cameraName.clear();
      setting.halfRange = 1;
      change = true;
    }
  }

  for (const Codec& codec : kCodecs) {
    if (FindParam(params, {ParamName("videoin_c%u_s%u_%s_ratecontrolmode", c, s, codec.word)}, found)) {
      owner.*codec.cbr = found->second == "cbr" ? 1 : 0;
      change = true;
    }
  }

  for (DetectionWindow& window : owner.motionWindows)
    if (window.ReadFromCamera(ok, c, params)) change = true;
  if (owner.privacyMask.ReadFromCamera(ok, c, params)) change = true;

  if (!ok) return 1;
  if (owner.channel == 0 && s == 0) {
    owner.dio.ParseCapabilities(params);
    owner.dio.BuildSetOutputRequest(connection, owner.outputRequests);
  }
  owner.audio.ProbeAndConfigure(params, owner.channel, connection);
  const std::string watermark = ParamName("videoin.c%u.enablewatermark", c);
  if (connection != nullptr && params.count(watermark) != 0) {
    connection->AddParam(watermark, "1");
    connection->SendRequest(CHTTPConfigConnection::kSetParameters);
  }
  return 1;
}

}  // namespace corvane
