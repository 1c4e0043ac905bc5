#include "camera/input/setting_discovery.h"

#include <algorithm>

#include "camera/cgi/config_connection.h"
#include "camera/cgi/param_candidates.h"
#include "camera/settings/vivotek_stream_settings.h"

namespace corvane {
namespace {

constexpr std::int32_t kBestQuality = 10;
constexpr std::int32_t kWorstQuality = 2;
constexpr std::int32_t kQuantSteps = 5;

// An image value and the half range of its camera scale (-halfRange..+halfRange).
struct Image {
  ImageSetting CInput::*setting;
  const char* word;
  std::int32_t halfRange;
};

constexpr Image kImages[] = {
    {&CInput::brightness, "brightness", 5}, {&CInput::contrast, "contrast", 5},   {&CInput::hue, "hue", 5},
    {&CInput::saturation, "saturation", 5}, {&CInput::sharpness, "sharpness", 3},
};

bool TakeImage(CInput& input, const CameraParams& params, const Image& image, bool fresh) {
  ImageSetting& setting = input.*image.setting;
  const std::uint32_t c = input.CameraChannel();
  CameraParams::const_iterator found;
  if (FindParam(params, candidates::Image(c, std::string(image.word) + "percent"), found)) {
    setting.SetFromCamera(found->first, found->second, true, image.halfRange);
    return true;
  }
  if (FindParam(params, candidates::Image(c, image.word), found)) {
    setting.SetFromCamera(found->first, found->second, false, image.halfRange);
    return true;
  }
  if (!fresh) return false;
  setting.value = -1;
  setting.cameraName.clear();
  setting.halfRange = 1;
  return true;
}

}  // namespace

const CodecSettings* MatchCodecType(std::string_view value, std::span<const CodecSettings> codecs) {
  for (const CodecSettings& codec : codecs)
    if (value.find(codec.word) != std::string_view::npos) return &codec;
  return nullptr;
}

std::int32_t QualityOfQuant(std::int32_t quant) {
  if (quant > kQuantSteps) return kBestQuality;
  if (quant < 1) return kWorstQuality;
  return 2 * quant;
}

void InitWindowSpace(CInput& input, const CameraParams& params, float width, float height) {
  for (DetectionWindow& window : input.motionWindows)
    window.InitChannelKeys(params, input.CameraChannel(), width, height);
  input.privacyMask.InitChannelKeys(params, input.CameraChannel(), width, height);
}

void ReadRtspAuthentication(CInput& input, const CameraParams& params, std::string_view requiredValue) {
  CameraParams::const_iterator found;
  if (FindParam(params, candidates::RtspAuthentication(), found))
    input.rtspAuth = found->second == requiredValue ? 1 : 0;
}

void ReadRtspPort(CInput& input, const CameraParams& params) {
  input.rtspPort = CInput::kDefaultRtspPort;
  CameraParams::const_iterator found;
  if (FindParam(params, candidates::RtspPort(), found))
    input.rtspPort = static_cast<std::uint32_t>(LeadingNumber(found->second));
}

void KeepStreamSettings(CInput& input, CHTTPConfigConnection* connection, const CameraParams& params, bool fresh) {
  const ChannelStream key(input.CameraChannel(), input.streamIndex);
  const auto standard = static_cast<std::int32_t>(input.standard);
  if (!fresh) {
    if (VivotekStreamSettings* settings = AsVivotekSettings(input.streamSettings))
      settings->ReadRateControl(connection, params, key, standard);
    return;
  }
  if (!input.streamSettings) input.streamSettings.reset(new VivotekStreamSettings(&input, "StreamSettings"));
  VivotekStreamSettings* settings = AsVivotekSettings(input.streamSettings);
  // A camera without rate control for the stream's codec has no stream settings to offer.
  if (settings != nullptr && !settings->BuildRateControlModesForCodec(connection, params, key, standard))
    input.streamSettings.reset();
}

ResolutionReading TakeResolution(CInput& input, const CameraParams& params) {
  CameraParams::const_iterator found;
  if (!FindParam(params, candidates::Resolution(input.CameraChannel(), input.streamIndex), found))
    return ResolutionReading::kAbsent;
  input.resolutionParam = SetparamName(found->first);
  auto entry = input.resolutions.find(found->second);
  if (entry == input.resolutions.end()) {
    entry = std::find_if(input.resolutions.begin(), input.resolutions.end(),
                         [&](const auto& item) { return EqualsNoCase(item.second.cameraValue, found->second); });
  }
  if (entry == input.resolutions.end()) return ResolutionReading::kUnrecognized;
  input.width = static_cast<std::uint32_t>(entry->second.width);
  input.height = static_cast<std::uint32_t>(entry->second.height);
  input.forcedFrameRate = static_cast<std::uint32_t>(entry->second.maxFrameRate);
  return ResolutionReading::kTaken;
}

bool TakeCurrentSettings(CInput& input, const CameraParams& params, std::span<const CodecSettings> codecs, bool fresh) {
  const std::uint32_t c = input.CameraChannel();
  const std::uint32_t s = input.streamIndex;
  bool changed = false;
  CameraParams::const_iterator found;
  // The dotted names are shared by the codecs: one "video.maxframe" sets every codec's frame rate.
  for (const CodecSettings& codec : codecs) {
    if (!FindParam(params, candidates::MaxFrame(c, s, codec.word), found)) continue;
    input.*codec.frameRateParam = SetparamName(found->first);
    input.*codec.frameRate = LeadingNumber(found->second);
    changed = true;
  }
  for (const CodecSettings& codec : codecs) {
    if (!FindParam(params, candidates::Quant(c, s, codec.word), found)) continue;
    input.*codec.qualityParam = SetparamName(found->first);
    input.*codec.quality = QualityOfQuant(LeadingNumber(found->second));
    changed = true;
  }
  for (const Image& image : kImages)
    if (TakeImage(input, params, image, fresh)) changed = true;
  for (const CodecSettings& codec : codecs) {
    if (!FindParam(params, candidates::RateControlMode(c, s, codec.word), found)) continue;
    input.*codec.cbr = found->second == "cbr" ? 1 : 0;
    changed = true;
  }
  for (DetectionWindow& window : input.motionWindows)
    if (window.ReadFromCamera(fresh, c, params)) changed = true;
  if (input.privacyMask.ReadFromCamera(fresh, c, params)) changed = true;
  return changed;
}

void TurnOnWatermark(CInput& input, const CameraParams& params, CHTTPConfigConnection* connection) {
  CameraParams::const_iterator found;
  if (connection == nullptr || !FindParam(params, candidates::Watermark(input.CameraChannel()), found)) return;
  connection->AddParam(found->first, "1");
  connection->SendRequest(CHTTPConfigConnection::kSetParameters);
}

}  // namespace corvane
