// The per-codec fields of a video input, as one table: what varies by codec is a row, not a copy of a block.
// Internal to the input's own files.
#ifndef CORVANE_CAMERA_INPUT_INPUT_CODECS_H_
#define CORVANE_CAMERA_INPUT_INPUT_CODECS_H_

#include <cstdint>
#include <string>

#include "camera/input/input.h"

namespace corvane::input {

// Codec ids of the plug-in's numbering.
enum CodecId : std::int32_t { kMjpeg = 0, kMpeg4 = 4, kH264 = 5, kH265 = 6 };

struct CodecFields {
  std::int32_t codec;
  std::int32_t CInput::*frameRate;
  std::string CInput::*frameRateParam;
  std::int32_t CInput::*quality;
  std::string CInput::*qualityParam;
  std::uint32_t CInput::*cbr;
};

// In the order in which their camera parameters are sent.
inline constexpr CodecFields kCodecFields[] = {
    {kH265, &CInput::frameRateH265, &CInput::frameRateParamH265, &CInput::qualityH265, &CInput::qualityParamH265,
     &CInput::cbrH265},
    {kH264, &CInput::frameRateH264, &CInput::frameRateParamH264, &CInput::qualityH264, &CInput::qualityParamH264,
     &CInput::cbrH264},
    {kMpeg4, &CInput::frameRateMpeg4, &CInput::frameRateParamMpeg4, &CInput::qualityMpeg4, &CInput::qualityParamMpeg4,
     &CInput::cbrMpeg4},
    {kMjpeg, &CInput::frameRateMjpeg, &CInput::frameRateParamMjpeg, &CInput::qualityMjpeg, &CInput::qualityParamMjpeg,
     &CInput::cbrMjpeg},
};

// The row of a codec id; any id without one of its own is MJPEG.
inline const CodecFields& FieldsOf(std::uint32_t codec) {
  for (const CodecFields& fields : kCodecFields)
    if (static_cast<std::uint32_t>(fields.codec) == codec) return fields;
  return kCodecFields[3];
}

}  // namespace corvane::input

#endif  // CORVANE_CAMERA_INPUT_INPUT_CODECS_H_
