#include "camera/settings/camera_rate_words.h"

#include <cmath>
#include <limits>

namespace corvane {

namespace {

struct CodecWord {
  std::int32_t id;
  const char* word;
};
constexpr CodecWord kCodecWords[] = {
    {kCodecH264, "h264"},
    {kCodecH265, "h265"},
    {kCodecMpeg4, "mpeg4"},
    {kCodecMjpeg, "mjpeg"},
};

struct StreamParamRow {
  StreamParam param;
  const char* word;
};
constexpr StreamParamRow kStreamParams[] = {
    {StreamParam::RateControlMode, "ratecontrolmode"},
    {StreamParam::Quant, "quant"},
    {StreamParam::QValue, "qvalue"},
    {StreamParam::QPercent, "qpercent"},
    {StreamParam::CbrQuant, "cbr_quant"},
    {StreamParam::CbrQPercent, "cbr_qpercent"},
    {StreamParam::Bitrate, "bitrate"},
    {StreamParam::MaxVbrBitrate, "maxvbrbitrate"},
};

// Each quality scale: its range and the camera parameter that carries it.
struct ScaleRow {
  QualityScale scale;
  ScaleRange range;
  StreamParam param;
};
constexpr ScaleRow kScales[] = {
    {QualityScale::Quant, kQuantRange, StreamParam::Quant},
    {QualityScale::QValue, kQValueRange, StreamParam::QValue},
    {QualityScale::QPercent, kQPercentRange, StreamParam::QPercent},
};

const ScaleRow& RowOf(QualityScale scale) {
  for (const ScaleRow& row : kScales)
    if (row.scale == scale) return row;
  return kScales[0];
}

// The camera's "_quant" values that name a scale rather than a quant.
constexpr std::int32_t kQuantMeansQPercent = 0;
constexpr std::int32_t kQuantMeansQPercentToo = 100;
constexpr std::int32_t kQuantMeansQValue = 99;

}  // namespace

const RateControlModeName RateControlModeNames[3] = {
    {SS::kCQ, "vbr"},
    {SS::kCBR, "cbr"},
    {SS::kCVBR, "cbr"},
};

QualityScale QualityScaleOfQuant(std::int32_t quant) {
  if (quant == kQuantMeansQPercent || quant == kQuantMeansQPercentToo) return QualityScale::QPercent;
  if (quant == kQuantMeansQValue) return QualityScale::QValue;
  return QualityScale::Quant;
}

std::int32_t MapRange(std::int64_t v, ScaleRange from, ScaleRange to) {
  const float t = (static_cast<float>(v) - from.low) / (from.high - from.low);
  float r = (to.high - to.low) * t;
  r = r + 0.5f;
  r = r + to.low;
  // Values from a host or a camera are not held to the scale, so the result is held to the 32-bit range
  // before the conversion, which is undefined beyond it.
  constexpr float kLimit = 2147483648.0f;  // 2^31
  if (std::isnan(r)) return 0;
  if (r >= kLimit) return std::numeric_limits<std::int32_t>::max();
  if (r <= -kLimit) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int32_t QualityToQuant(std::int64_t quality) { return MapRange(quality, kQualityRange, kQuantRange); }
std::int32_t QuantToQuality(std::int64_t quant) { return MapRange(quant, kQuantRange, kQualityRange); }
std::int32_t QualityToQValue(std::int64_t quality) { return MapRange(quality, kQualityRange, kQValueRange); }
std::int32_t QValueToQuality(std::int64_t qvalue) { return MapRange(qvalue, kQValueRange, kQualityRange); }
std::int32_t QualityToQPercent(std::int64_t quality) { return MapRange(quality, kQualityRange, kQPercentRange); }
std::int32_t QPercentToQuality(std::int64_t qpercent) { return MapRange(qpercent, kQPercentRange, kQualityRange); }

std::int32_t QualityToScale(QualityScale scale, std::int64_t quality) {
  return MapRange(quality, kQualityRange, RowOf(scale).range);
}

std::int32_t ScaleToQuality(QualityScale scale, std::int64_t value) {
  return MapRange(value, RowOf(scale).range, kQualityRange);
}

const char* CgiCodecName(std::int32_t codecId) {
  for (const CodecWord& row : kCodecWords)
    if (row.id == codecId) return row.word;
  return "mjpeg";
}

std::int32_t CgiCodecId(std::string_view word) {
  for (const CodecWord& row : kCodecWords)
    if (word == row.word) return row.id;
  return kCodecUnknown;
}

const char* RateControlModeText(int mode) {
  for (const RateControlModeName& row : RateControlModeNames)
    if (row.mode == mode) return row.text;
  return nullptr;
}

const char* StreamParamWord(StreamParam param) {
  for (const StreamParamRow& row : kStreamParams)
    if (row.param == param) return row.word;
  return "";
}

StreamParam QualityParamOf(QualityScale scale) { return RowOf(scale).param; }

std::string StreamParamPrefix(ChannelStream channelStream, const char* codecWord) {
  return "videoin_c" + std::to_string(channelStream.channel) + "_s" + std::to_string(channelStream.stream) + "_" +
         codecWord;
}

std::string StreamParamName(ChannelStream channelStream, const char* codecWord, StreamParam param) {
  return StreamParamPrefix(channelStream, codecWord) + "_" + StreamParamWord(param);
}

}  // namespace corvane
