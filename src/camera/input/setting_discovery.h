// What both streaming implementations read from a camera's answer into a video input under the names that
// parameter-name discovery finds (camera/cgi/param_candidates.h).
//
// Setup reading: the coordinate space of the windows and the camera's RTSP service (authentication, port).
// Current settings, after the setup reading: the stream-settings object kept in step with the camera's rate
// control, the current resolution, per codec the frame rate, quality and constant-bit-rate flag, the image
// values, the windows, and the watermark switched on. Each name found is kept in the input's slot for that
// setting, in setparam form, for the requests the input sends when the host changes the setting.
//
// `fresh` says whether the answer rebuilt the input's camera-derived state (its setup reading recognised the
// camera): then a setting that the answer lacks is cleared; otherwise it stays as an earlier answer left it.
// Each step returns whether the input's host-visible state may have changed. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_SETTING_DISCOVERY_H_
#define CORVANE_CAMERA_INPUT_SETTING_DISCOVERY_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "camera/cgi/camera_params.h"
#include "camera/input/input.h"

class CHTTPConfigConnection;

namespace corvane {

// A codec as the camera names it, its codec id and the input's fields for it.
struct CodecSettings {
  const char* word;  // in the camera's parameter names and in its codec-type value
  std::uint32_t id;
  std::int32_t CInput::*frameRate;
  std::string CInput::*frameRateParam;
  std::int32_t CInput::*quality;
  std::string CInput::*qualityParam;
  std::uint32_t CInput::*cbr;
};

// In the order a codec-type value is searched for their words. The RTSP firmware knows all four.
inline constexpr CodecSettings kCodecSettings[] = {
    {"h265", 6, &CInput::frameRateH265, &CInput::frameRateParamH265, &CInput::qualityH265, &CInput::qualityParamH265,
     &CInput::cbrH265},
    {"h264", 5, &CInput::frameRateH264, &CInput::frameRateParamH264, &CInput::qualityH264, &CInput::qualityParamH264,
     &CInput::cbrH264},
    {"mpeg4", 4, &CInput::frameRateMpeg4, &CInput::frameRateParamMpeg4, &CInput::qualityMpeg4,
     &CInput::qualityParamMpeg4, &CInput::cbrMpeg4},
    {"mjpeg", 0, &CInput::frameRateMjpeg, &CInput::frameRateParamMjpeg, &CInput::qualityMjpeg,
     &CInput::qualityParamMjpeg, &CInput::cbrMjpeg},
};
// The older firmware's three: no H.265.
inline constexpr std::span<const CodecSettings> kLegacyCodecSettings = std::span(kCodecSettings).subspan(1);

// The first of `codecs` whose word the camera's codec-type value holds; null when none does.
const CodecSettings* MatchCodecType(std::string_view value, std::span<const CodecSettings> codecs);

// The camera's quant 1..5 (1 best) as the host's quality 2..10; below 1 gives 2, above 5 gives 10.
std::int32_t QualityOfQuant(std::int32_t quant);

// --- Setup reading ---

// The camera's coordinate space of the 20 motion windows and the privacy mask, and each window's
// channel-enable name.
void InitWindowSpace(CInput& input, const CameraParams& params, float width, float height);
// When the answer names the RTSP authentication, the flag is whether its value is exactly `requiredValue`.
void ReadRtspAuthentication(CInput& input, const CameraParams& params, std::string_view requiredValue);
// 554, or the leading number of the camera's RTSP port.
void ReadRtspPort(CInput& input, const CameraParams& params);

// --- Current settings ---

// A fresh answer makes the input's stream settings when it has none and builds their rate-control modes for
// the current Standard, releasing them when the camera has no rate control for it; a later answer is applied
// to the settings the input has.
void KeepStreamSettings(CInput& input, CHTTPConfigConnection* connection, const CameraParams& params, bool fresh);

enum class ResolutionReading {
  kAbsent,        // the answer names no resolution; nothing changed
  kTaken,         // width, height and the resolution's maximum frame rate are the camera's
  kUnrecognized,  // the camera's value is neither a key nor a size name of the input's resolution table
};
// The current resolution: its value is looked up as a key of the resolution table, else as a size name
// without regard to case (the first in key order). The name is kept also when the value is not recognised.
ResolutionReading TakeResolution(CInput& input, const CameraParams& params);

// Per codec the frame rate, the quality and the constant-bit-rate flag ("cbr" exactly); then the image values
// (percent form first; with neither form in a fresh answer the value is cleared); then the windows.
bool TakeCurrentSettings(CInput& input, const CameraParams& params, std::span<const CodecSettings> codecs, bool fresh);

// When the answer holds the channel's watermark switch, one setparam request turns it on.
void TurnOnWatermark(CInput& input, const CameraParams& params, CHTTPConfigConnection* connection);

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_SETTING_DISCOVERY_H_
