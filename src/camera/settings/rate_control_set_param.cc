// From the host's rate control to camera parameters: VivotekStreamSettings::BuildRateControlSetParam.
//
// The host's "StreamSettings" element is read into a scratch model and compared with the stream's own, one
// step per concern: the selected mode, then the values of that mode (CQ quality, CBR target bit rate, CVBR
// quality and bit-rate ceiling). A changed mode forces every value of the new mode to be sent, since the
// camera's values for it are not known to match. Pairs are added in the order of the steps.
#include <tinyxml.h>

#include "camera/cgi/config_connection.h"
#include "camera/settings/vivotek_stream_settings.h"

namespace corvane {

namespace {

// The CVBR quality goes with a "_cbr_quant" of 100, which tells the camera to read "_cbr_qpercent".
constexpr const char* kCbrQuantForQPercent = "100";

// One call's context: where the pairs go and under which names.
struct SetParamPairs {
  CHTTPConfigConnection* connection;
  ChannelStream channelStream;
  const char* codecWord;

  void Add(StreamParam param, const std::string& value) const {
    if (connection != nullptr) connection->AddParam(StreamParamName(channelStream, codecWord, param), value);
  }
  // Model bit rates are kilobits per second; the camera's are bits per second. Written as a 64-bit decimal so
  // that no host value wraps.
  void AddBitrate(unsigned kbps) const { Add(StreamParam::Bitrate, std::to_string(std::uint64_t{kbps} * 1000)); }
};

bool HasQuality(const SS::EntrySlot& entry) { return entry && entry->qualityRange; }

}  // namespace

bool VivotekStreamSettings::BuildRateControlSetParam(CHTTPConfigConnection* connection, ChannelStream channelStream,
                                                     std::int32_t codec, const TiXmlElement* element, bool force,
                                                     bool& changed) {
  changed = false;
  SS::StreamSettings wish("StreamSettings");
  if (!SS::StreamSettings::ReadRateControlXml(element, wish) || !wish.rateControl) return false;
  const SS::RateControlXMLClass& host = *wish.rateControl;
  SS::RateControlXMLClass& own = control();
  const SetParamPairs pairs{connection, channelStream, CgiCodecName(codec)};
  bool result = false;

  // Mode. A mode the stream lacks leaves none selected, and the camera is told so with an empty value.
  const int hostMode = host.GetSelectedMode();
  if (hostMode != own.GetSelectedMode()) {
    own.SelectMode(hostMode);
    changed = result = force = true;
    const char* text = RateControlModeText(own.GetSelectedMode());
    pairs.Add(StreamParam::RateControlMode, text != nullptr ? text : "");
  }

  const SS::EntrySlot& hostCq = host.entry(SS::kCQ);
  const SS::EntrySlot& ownCq = own.entry(SS::kCQ);
  const SS::EntrySlot& hostCbr = host.entry(SS::kCBR);
  const SS::EntrySlot& ownCbr = own.entry(SS::kCBR);
  const SS::EntrySlot& hostCvbr = host.entry(SS::kCVBR);
  const SS::EntrySlot& ownCvbr = own.entry(SS::kCVBR);

  switch (own.GetSelectedMode()) {
    case SS::kCQ: {
      // The quality goes to the camera on its own scale; two qualities that the scale shows alike (4 and 3
      // both as quant 2) are stored but not sent.
      if (!HasQuality(hostCq) || !HasQuality(ownCq)) break;
      const unsigned oldQuality = ownCq->qualityRange->value;
      const unsigned newQuality = hostCq->qualityRange->value;
      if (newQuality == oldQuality && !force) break;
      if (codec == kCodecMjpeg) {
        mjpegQuality = static_cast<std::int32_t>(newQuality);
      } else {
        ownCq->qualityRange->value = newQuality;
      }
      result = true;
      const std::int32_t oldCamera = QualityToScale(qualityScale, oldQuality);
      const std::int32_t newCamera = QualityToScale(qualityScale, newQuality);
      if (oldCamera == newCamera && !force) break;
      changed = true;
      pairs.Add(QualityParamOf(qualityScale), std::to_string(newCamera));
      break;
    }
    case SS::kCBR: {
      if (!hostCbr || !ownCbr || !hostCbr->targetBitrate || !ownCbr->targetBitrate) break;
      const unsigned bitrate = hostCbr->targetBitrate->value;
      if (bitrate == ownCbr->targetBitrate->value && !force) break;
      ownCbr->targetBitrate->value = bitrate;
      changed = result = true;
      pairs.AddBitrate(bitrate);
      break;
    }
    case SS::kCVBR: {
      if (!hostCvbr || !HasQuality(ownCvbr)) break;
      // A percentage on the camera's qpercent scale as it stands: no conversion.
      const unsigned ownQuality = ownCvbr->qualityRange->value;
      const unsigned quality = HasQuality(hostCvbr) ? hostCvbr->qualityRange->value : ownQuality;
      if (quality != ownQuality || force) {
        if (codec == kCodecMjpeg) {
          mjpegQuality = static_cast<std::int32_t>(quality);
        } else {
          ownCvbr->qualityRange->value = quality;
        }
        changed = result = true;
        pairs.Add(StreamParam::CbrQuant, kCbrQuantForQPercent);
        pairs.Add(StreamParam::CbrQPercent, std::to_string(quality));
      }
      if (hostCvbr->maximumBitrate && ownCvbr->maximumBitrate) {
        const unsigned bitrate = hostCvbr->maximumBitrate->value;
        if (bitrate != ownCvbr->maximumBitrate->value || force) {
          ownCvbr->maximumBitrate->value = bitrate;
          changed = result = true;
          pairs.AddBitrate(bitrate);
        }
      }
      break;
    }
    default: break;  // MINMAX is not sent, and no mode has no values
  }
  return result;
}

}  // namespace corvane
