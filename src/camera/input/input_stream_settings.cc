// The host's settings of one stream (a Codec > Encoder > Channel element): enabled, codec, size, frame rate,
// rate control and quality, each taken into the input and sent to the camera under the name it answered to.
#include <tinyxml.h>

#include <algorithm>

#include "camera/cgi/config_connection.h"
#include "camera/input/input.h"
#include "camera/input/input_codecs.h"
#include "camera/settings/vivotek_stream_settings.h"
#include "framework/xml/attributes.h"

namespace corvane {

namespace {

using input::CodecFields;
using input::kCodecFields;
using xml::IntAttribute;

constexpr std::uint32_t kCodecRestartMs = 3000;
constexpr std::uint32_t kSizeRestartMs = 1000;
constexpr std::int32_t kMinQuality = 2;  // the camera's quant is quality / 2, and starts at 1
constexpr std::int32_t kMaxQuality = 10;

}  // namespace

bool CInput::ParseStreamSettings(const TiXmlElement& element, CHTTPConfigConnection* request,
                                 std::uint8_t* streamChange, bool full) {
  std::uint8_t unused = 0;
  std::uint8_t& change = streamChange != nullptr ? *streamChange : unused;
  restartDelayMs = 0;
  bool result = false;

  if (const std::optional<int> on = IntAttribute(element, "Enabled")) {
    enabled = *on != 0 ? 1 : 0;
    change = 1;
    result = true;
  }
  const std::optional<int> codec = IntAttribute(element, "Standard");
  if (codec) {
    TakeStandard(*codec, request);
    // Asked for even when the camera has the one codec: the host expects the stream to start again.
    if (!full) {
      restartRequested = 1;
      restartDelayMs = kCodecRestartMs;
    }
    change = 1;
    result = true;
  }
  const std::optional<int> hostWidth = IntAttribute(element, "Width");
  const std::optional<int> hostHeight = IntAttribute(element, "Height");
  if (hostWidth && hostHeight) {
    if (TakeSize(*hostWidth, *hostHeight, request, full)) change = 1;
    result = true;
  }
  if (const std::optional<int> rate = IntAttribute(element, "Framerate")) {
    TakeFrameRate(*rate, request);
    result = true;
  } else if (codec && request != nullptr) {
    // A new codec runs at the frame rate the host chose for it.
    for (const CodecFields& fields : kCodecFields)
      if (!(this->*fields.frameRateParam).empty() && OffersCodec(fields.codec))
        request->AddParam((this->*fields.frameRateParam).c_str(), this->*fields.frameRate);
  }
  if (const TiXmlElement* settings = element.FirstChildElement("StreamSettings")) {
    if (TakeRateControl(*settings, request, full)) result = true;
  }
  if (const std::optional<int> quality = IntAttribute(element, "Quality")) {
    const std::int32_t value = std::clamp(*quality, kMinQuality, kMaxQuality);
    for (const CodecFields& fields : kCodecFields) {
      this->*fields.quality = value;
      if (request != nullptr && !(this->*fields.qualityParam).empty() && OffersCodec(fields.codec))
        request->AddParam((this->*fields.qualityParam).c_str(), value / 2);
    }
    result = true;
  }
  return result;
}

bool CInput::OffersCodec(std::int32_t codec) const {
  return codec == input::kMjpeg ? minStandard == input::kMjpeg : maxStandard == codec;
}

void CInput::TakeStandard(std::int32_t codec, CHTTPConfigConnection* request) {
  // A camera that was read and offers one codec keeps it.
  if (cameraGeneration != 0 && minStandard == maxStandard) return;
  standard = static_cast<std::uint32_t>(codec);
  if (request == nullptr || codecParam.empty()) return;
  const auto current = std::find_if(resolutions.begin(), resolutions.end(), [this](const auto& entry) {
    return std::int64_t{entry.second.width} == std::int64_t{width};
  });
  if (current == resolutions.end()) return;
  if (!IsResolutionAllowedForModel(current->second, model)) {
    // The current size is too large for this codec on this model: the stream moves to the largest size the
    // codec allows, with the codec.
    const auto best = BestResolution(model);
    if (best == resolutions.end()) return;
    std::string value;
    ResolutionParam(resolutionParam, value, best->first, best->second.width, best->second.height,
                    best->second.cameraValue, static_cast<std::int32_t>(streamIndex));
    if (!resolutionParam.empty() && !value.empty()) request->AddParam(resolutionParam, value);
    width = static_cast<std::uint32_t>(best->second.width);
    height = static_cast<std::uint32_t>(best->second.height);
  }
  request->AddParam(codecParam, CgiCodecName(codec));
}

bool CInput::TakeSize(std::int32_t newWidth, std::int32_t newHeight, CHTTPConfigConnection* request, bool full) {
  if (resolutions.empty()) {
    width = static_cast<std::uint32_t>(newWidth);
    height = static_cast<std::uint32_t>(newHeight);
    return true;
  }
  for (const auto& [key, entry] : resolutions) {
    if (entry.width != newWidth || entry.height != newHeight || !IsResolutionAllowedForModel(entry, model)) continue;
    width = static_cast<std::uint32_t>(newWidth);
    height = static_cast<std::uint32_t>(newHeight);
    std::string value;
    ResolutionParam(resolutionParam, value, key, newWidth, newHeight, entry.cameraValue,
                    static_cast<std::int32_t>(streamIndex));
    if (request != nullptr && !resolutionParam.empty() && !value.empty()) request->AddParam(resolutionParam, value);
    if (!full) {
      restartRequested = 1;
      restartDelayMs = std::max(restartDelayMs, kSizeRestartMs);
    }
    return true;
  }
  return false;
}

void CInput::TakeFrameRate(std::int32_t rate, CHTTPConfigConnection* request) {
  // Before the camera was read any rate is kept; after, only one the camera offers.
  const bool known = !frameRates.empty();
  if (known && frameRates.count(rate) == 0) return;
  for (const CodecFields& fields : kCodecFields) this->*fields.frameRate = rate;
  if (!known || request == nullptr) return;
  for (const CodecFields& fields : kCodecFields) {
    // An H.265 camera takes a new rate under its H.264 name too.
    const bool offered = OffersCodec(fields.codec) || (fields.codec == input::kH264 && maxStandard > input::kMpeg4);
    if (offered && !(this->*fields.frameRateParam).empty())
      request->AddParam((this->*fields.frameRateParam).c_str(), rate);
  }
}

bool CInput::TakeRateControl(const TiXmlElement& settings, CHTTPConfigConnection* request, bool full) {
  if (!streamSettings) streamSettings.reset(new VivotekStreamSettings(this, "StreamSettings"));
  if (full) {
    // From the plug-in's own file, or for a device just made: the model only, nothing for the camera.
    SS::StreamSettings::ReadRateControlXml(&settings, *streamSettings);
    return false;
  }
  VivotekStreamSettings* own = AsVivotekSettings(streamSettings);
  if (own == nullptr) return false;
  bool changed = false;
  return own->BuildRateControlSetParam(request, ChannelStream(CameraChannel(), streamIndex),
                                       static_cast<std::int32_t>(standard), &settings, false, changed);
}

}  // namespace corvane
