#include "camera/settings/vivotek_stream_settings.h"

#include "camera/cgi/config_connection.h"
#include "framework/host/host_interface.h"

namespace corvane {

namespace {

using SS::RangeVariable;

// The parameters that the rate-control query asks for, in the order of the query.
constexpr StreamParam kQueryParams[] = {
    StreamParam::RateControlMode, StreamParam::Quant,       StreamParam::QValue,  StreamParam::QPercent,
    StreamParam::CbrQuant,        StreamParam::CbrQPercent, StreamParam::Bitrate, StreamParam::MaxVbrBitrate,
};

// What a camera answers for a bit rate it cannot report.
constexpr const char* kInvalidValue = "ERR_INVALID";
// What GetModeQuality answers when the mode has no quality.
constexpr int kFallbackModeQuality = 8;

// The value of the stream's parameter, or null.
const std::string* StreamValue(const CameraParams& parameters, const std::string& prefix, StreamParam param) {
  const auto found = parameters.find(prefix + "_" + StreamParamWord(param));
  return found == parameters.end() ? nullptr : &found->second;
}

// A camera bit rate (bits per second) in the model's kilobits per second.
unsigned KbpsOfCamera(const std::string& text) { return static_cast<unsigned>(LeadingNumber(text) / 1000); }

// Stores `value` when it differs; true when it did.
bool Update(unsigned& field, unsigned value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

VivotekStreamSettings::VivotekStreamSettings(CInput* owner, const std::string& name)
    : SS::StreamSettings(name), owner(owner) {
  rateControl.reset(new SS::RateControlXMLClass("RateControl"));
  // Only "Value" is written for this quality: its bounds are the fixed quality scale.
  control().MakeEntry(SS::kCQ).qualityRange.reset(
      new RangeVariable<unsigned>("Quality", kDefaultQuality, 1, 10, SS::kCreated));
}

VivotekStreamSettings::~VivotekStreamSettings() = default;

void VivotekStreamSettings::MakeCbrEntry() {
  SS::BitrateXmlClass& cbr = control().MakeEntry(SS::kCBR);
  cbr.targetBitrate.reset(new RangeVariable<unsigned>("TargetBitrate", kDefaultBitrateKbps, kMinBitrateKbps,
                                                      kMaxBitrateKbps,
                                                      SS::kCreated | SS::kMinPresent | SS::kMaxPresent));
}

void VivotekStreamSettings::MakeCvbrEntry() {
  SS::BitrateXmlClass& cvbr = control().MakeEntry(SS::kCVBR);
  cvbr.qualityRange.reset(new RangeVariable<unsigned>("Quality", kDefaultCvbrQuality, 1, 100, SS::kCreated));
  cvbr.maximumBitrate.reset(new RangeVariable<unsigned>("MaximumBitrate", kDefaultBitrateKbps, kMinBitrateKbps,
                                                        kMaxBitrateKbps,
                                                        SS::kCreated | SS::kMinPresent | SS::kMaxPresent));
}

int VivotekStreamSettings::ModeOfCameraText(const std::string& text, int current) const {
  if (text == RateControlModeText(SS::kCQ)) return SS::kCQ;
  if (text == RateControlModeText(SS::kCBR)) return hasCbrQuant ? SS::kCVBR : SS::kCBR;
  return current;
}

// The camera's "_quant" names the scale, and on the quant scale is the quality itself. With holdQuality a
// quant that the current quality already maps to keeps that quality: the camera shows qualities 3 and 4 both
// as quant 2, and 4 must not turn into 3.
bool VivotekStreamSettings::ReadCqQuality(const CameraParams& parameters, const std::string& prefix, bool holdQuality) {
  const SS::EntrySlot& cq = control().entry(SS::kCQ);
  if (!cq || !cq->qualityRange) return false;
  unsigned& quality = cq->qualityRange->value;
  bool changed = false;
  unsigned newQuality = quality;
  if (const std::string* quantText = StreamValue(parameters, prefix, StreamParam::Quant)) {
    const std::int32_t quant = LeadingNumber(*quantText);
    const QualityScale scale = QualityScaleOfQuant(quant);
    if (scale != qualityScale) {
      qualityScale = scale;
      changed = true;
    }
    if (scale == QualityScale::Quant && quant >= 1 && (!holdQuality || QualityToQuant(quality) != quant))
      newQuality = static_cast<unsigned>(QuantToQuality(quant));
  }
  if (qualityScale != QualityScale::Quant) {
    if (const std::string* text = StreamValue(parameters, prefix, QualityParamOf(qualityScale)))
      newQuality = static_cast<unsigned>(ScaleToQuality(qualityScale, LeadingNumber(*text)));
  }
  changed |= Update(quality, newQuality);
  return changed;
}

bool VivotekStreamSettings::BuildRateControlModesForCodec(CHTTPConfigConnection* connection,
                                                          const CameraParams& parameters, ChannelStream channelStream,
                                                          std::int32_t codec) {
  return BuildRateControlModes(connection, parameters, channelStream, CgiCodecName(codec));
}

bool VivotekStreamSettings::BuildRateControlModes(CHTTPConfigConnection* /*connection*/, const CameraParams& parameters,
                                                  ChannelStream channelStream, const char* codecWord) {
  const int modeBefore = control().GetSelectedMode();
  control().entry(SS::kCBR).reset();
  control().entry(SS::kCVBR).reset();

  const std::string prefix = StreamParamPrefix(channelStream, codecWord);
  const std::string* modeText = StreamValue(parameters, prefix, StreamParam::RateControlMode);
  if (modeText == nullptr) return false;
  if (StreamValue(parameters, prefix, StreamParam::CbrQuant) != nullptr) hasCbrQuant = true;
  const int mode = ModeOfCameraText(*modeText, modeBefore);

  // Firmware with "_cbr_quant" offers CVBR, older firmware CBR; the camera's own mode is always offered.
  if (hasCbrQuant) {
    MakeCvbrEntry();
  } else {
    MakeCbrEntry();
  }
  if (mode == SS::kCVBR && !control().entry(SS::kCVBR)) MakeCvbrEntry();
  if (mode != SS::kCQ && mode != SS::kCVBR && !control().entry(SS::kCBR)) MakeCbrEntry();

  const std::string* bitrate = StreamValue(parameters, prefix, StreamParam::Bitrate);
  if (bitrate != nullptr && *bitrate != kInvalidValue) invalidBitrateQueries_ = 0;
  switch (mode) {
    case SS::kCQ: ReadCqQuality(parameters, prefix, false); break;
    case SS::kCVBR: {
      SS::BitrateXmlClass& cvbr = *control().entry(SS::kCVBR);
      if (const std::string* qpercent = StreamValue(parameters, prefix, StreamParam::CbrQPercent))
        cvbr.qualityRange->value = static_cast<unsigned>(LeadingNumber(*qpercent));
      if (bitrate != nullptr) cvbr.maximumBitrate->value = KbpsOfCamera(*bitrate);
      break;
    }
    default:
      if (bitrate != nullptr) control().entry(SS::kCBR)->targetBitrate->value = KbpsOfCamera(*bitrate);
      break;
  }
  control().SelectMode(mode);
  return true;
}

bool VivotekStreamSettings::ReadRateControl(CHTTPConfigConnection* connection, const CameraParams& parameters,
                                            ChannelStream channelStream, std::int32_t codec) {
  const std::string prefix = StreamParamPrefix(channelStream, CgiCodecName(codec));
  bool changed = false;
  const int current = control().GetSelectedMode();
  int mode = current;
  if (const std::string* modeText = StreamValue(parameters, prefix, StreamParam::RateControlMode))
    mode = ModeOfCameraText(*modeText, current);
  if (mode != current) {
    control().SelectMode(mode);
    changed = true;
  }

  const std::string* bitrate = StreamValue(parameters, prefix, StreamParam::Bitrate);
  if (bitrate != nullptr && *bitrate != kInvalidValue) invalidBitrateQueries_ = 0;
  switch (mode) {
    case SS::kCQ: changed |= ReadCqQuality(parameters, prefix, true); break;
    case SS::kCBR: {
      const SS::EntrySlot& cbr = control().entry(SS::kCBR);
      if (!cbr || !cbr->targetBitrate || bitrate == nullptr) break;
      if (*bitrate == kInvalidValue) {
        // The camera could not report the bit rate with everything else; ask for the stream's values alone.
        if (connection != nullptr && MayAskAgainForBitrate())
          connection->SendRequest(BuildRateControlQuery(channelStream.channel, channelStream.stream, codec).c_str());
      } else {
        changed |= Update(cbr->targetBitrate->value, KbpsOfCamera(*bitrate));
      }
      break;
    }
    case SS::kCVBR: {
      const SS::EntrySlot& cvbr = control().entry(SS::kCVBR);
      if (!cvbr || !cvbr->qualityRange || !cvbr->maximumBitrate) break;
      if (const std::string* qpercent = StreamValue(parameters, prefix, StreamParam::CbrQPercent))
        changed |= Update(cvbr->qualityRange->value, static_cast<unsigned>(LeadingNumber(*qpercent)));
      if (bitrate != nullptr) changed |= Update(cvbr->maximumBitrate->value, KbpsOfCamera(*bitrate));
      break;
    }
    default: break;
  }
  return changed;
}

bool VivotekStreamSettings::MayAskAgainForBitrate() {
  if (invalidBitrateQueries_ >= kMaxInvalidBitrateQueries) return false;
  ++invalidBitrateQueries_;
  return true;
}

std::string VivotekStreamSettings::BuildRateControlQuery(std::int32_t channel, std::int32_t stream,
                                                         std::int32_t codec) {
  ChannelStream channelStream;
  channelStream.channel = channel;
  channelStream.stream = stream;
  const char* codecWord = CgiCodecName(codec);
  std::string line = "GET /cgi-bin/admin/getparam.cgi";
  char separator = '?';
  for (const StreamParam param : kQueryParams) {
    line += separator;
    line += StreamParamName(channelStream, codecWord, param);
    separator = '&';
  }
  return line;
}

int VivotekStreamSettings::GetQuality(std::int32_t codec) const {
  if (codec == kCodecMjpeg) return mjpegQuality;
  if (control().GetSelectedMode() != SS::kCQ) return -1;
  const SS::EntrySlot& cq = control().entry(SS::kCQ);
  if (!cq || !cq->qualityRange) return -1;
  return static_cast<int>(cq->qualityRange->value);
}

int VivotekStreamSettings::GetModeQuality(std::int32_t codec) const {
  if (codec == kCodecMjpeg) return mjpegQuality;
  const int mode = control().GetSelectedMode();
  if (mode == SS::kCQ || mode == SS::kCVBR) {
    const SS::EntrySlot& entry = control().entry(mode);
    if (!entry || !entry->qualityRange) return kFallbackModeQuality;
    return static_cast<int>(entry->qualityRange->value);
  }
  Log(kLogInfo, "%s: Quality not supported in this Bitrate Control mode.", name.c_str());
  return kFallbackModeQuality;
}

void VivotekStreamSettings::SetQuality(int value, std::int32_t codec) {
  if (codec == kCodecMjpeg) {
    mjpegQuality = value;
    return;
  }
  if (control().GetSelectedMode() != SS::kCQ) return;
  const SS::EntrySlot& cq = control().entry(SS::kCQ);
  if (cq && cq->qualityRange) cq->qualityRange->value = static_cast<unsigned>(value);
}

VivotekStreamSettings* AsVivotekSettings(const boost::shared_ptr<SS::StreamSettings>& settings) {
  return dynamic_cast<VivotekStreamSettings*>(settings.get());
}

}  // namespace corvane
