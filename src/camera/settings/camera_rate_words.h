// How a camera spells rate control: its codec words, its names for the rate-control modes, its three quality
// scales and the conversions between them, and the parameter names of one stream.
//
// Quality scales (inclusive ranges):
//   quality   1..10   the model's CQ "Quality"
//   quant     1..5    the camera's "_quant"
//   qvalue    1..51   the camera's "_qvalue"
//   qpercent  1..100  the camera's "_qpercent"; the CVBR "Quality" and "_cbr_qpercent" are on this scale as is
// A camera's "_quant" also names its scale: 0 or 100 mean qpercent, 99 means qvalue, anything else is a quant.
//
// Pure functions and constant tables.
#ifndef CORVANE_CAMERA_SETTINGS_CAMERA_RATE_WORDS_H_
#define CORVANE_CAMERA_SETTINGS_CAMERA_RATE_WORDS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "camera/settings/rate_control.h"

namespace corvane {

// Which camera parameter carries the CQ quality.
enum class QualityScale : std::int32_t { Quant = 0, QValue = 1, QPercent = 2 };

// The scale that a camera's "_quant" value names.
QualityScale QualityScaleOfQuant(std::int32_t quant);

struct ScaleRange {
  float low;
  float high;
};
inline constexpr ScaleRange kQualityRange{1.0f, 10.0f};
inline constexpr ScaleRange kQuantRange{1.0f, 5.0f};
inline constexpr ScaleRange kQValueRange{1.0f, 51.0f};
inline constexpr ScaleRange kQPercentRange{1.0f, 100.0f};

// Linear map of v from one range onto another, rounded half up, in single precision. Values outside `from`
// map outside `to` (no clamping); a result beyond the 32-bit range is held at its limit.
std::int32_t MapRange(std::int64_t v, ScaleRange from, ScaleRange to);
std::int32_t QualityToQuant(std::int64_t quality);
std::int32_t QuantToQuality(std::int64_t quant);
std::int32_t QualityToQValue(std::int64_t quality);
std::int32_t QValueToQuality(std::int64_t qvalue);
std::int32_t QualityToQPercent(std::int64_t quality);
std::int32_t QPercentToQuality(std::int64_t qpercent);
// A quality as the camera value on the given scale, and back.
std::int32_t QualityToScale(QualityScale scale, std::int64_t quality);
std::int32_t ScaleToQuality(QualityScale scale, std::int64_t value);

// The plug-in's codec numbering.
enum CodecId : std::int32_t {
  kCodecUnknown = -1,
  kCodecMjpeg = 0,
  kCodecMpeg4 = 4,
  kCodecH264 = 5,
  kCodecH265 = 6,
};

// Codec words: 5 "h264", 6 "h265", 4 "mpeg4", any other id "mjpeg".
const char* CgiCodecName(std::int32_t codecId);
// "h264" 5, "h265" 6, "mpeg4" 4, "mjpeg" 0; -1 for any other word.
std::int32_t CgiCodecId(std::string_view word);

// The camera's word for a mode number: CQ "vbr", CBR "cbr", CVBR "cbr"; nullptr for MINMAX, none or any other.
// A camera's "vbr" means CQ; its "cbr" means CVBR on firmware that has "_cbr_quant", CBR otherwise.
struct RateControlModeName {
  int mode;
  const char* text;
};
extern const RateControlModeName RateControlModeNames[3];
const char* RateControlModeText(int mode);

// The words that end a stream's rate-control parameter names.
enum class StreamParam {
  RateControlMode,
  Quant,
  QValue,
  QPercent,
  CbrQuant,
  CbrQPercent,
  Bitrate,
  MaxVbrBitrate,
};
const char* StreamParamWord(StreamParam param);
// The camera parameter that carries the CQ quality on a scale: quant, qvalue or qpercent.
StreamParam QualityParamOf(QualityScale scale);

// A stream's parameter prefix, "videoin_c<channel>_s<stream>_<codec word>", and its parameter names.
// Channel number first, then stream number (CInput's channel and streamIndex).
struct ChannelStream {
  constexpr ChannelStream() = default;
  constexpr ChannelStream(std::uint32_t channelNumber, std::uint32_t streamNumber)
      : channel(static_cast<std::int32_t>(channelNumber)), stream(static_cast<std::int32_t>(streamNumber)) {}
  std::int32_t channel = 0;
  std::int32_t stream = 0;
};
std::string StreamParamPrefix(ChannelStream channelStream, const char* codecWord);
std::string StreamParamName(ChannelStream channelStream, const char* codecWord, StreamParam param);

}  // namespace corvane

#endif  // CORVANE_CAMERA_SETTINGS_CAMERA_RATE_WORDS_H_
