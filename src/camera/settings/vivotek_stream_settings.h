// corvane::VivotekStreamSettings: the rate-control model (SS::StreamSettings) of one video stream, kept in
// step with the camera.
//
// Camera to model: BuildRateControlModesForCodec builds the CBR and CVBR entries and the selected mode when an
// input's stream is set up (false: the camera has no rate control for the stream, and the caller drops the
// settings); ReadRateControl takes later answers into the model. Model to camera: BuildRateControlSetParam
// compares the host's "StreamSettings" element with the model, takes over what differs and adds the camera
// parameters for it with AddParam; the caller then sends them on "GET /cgi-bin/admin/setparam.cgi" and queues
// BuildRateControlQuery so that the camera's new values come back.
//
// Camera parameters of a stream are "videoin_c<c>_s<s>_<codec>_<word>" (camera_rate_words.h). Bit rates are
// kilobits per second in the model and bits per second on the camera; camera numbers are read with
// LeadingNumber. Every value from the host or the camera is passed to the camera only through AddParam.
//
// Made with the name "StreamSettings" by CInput::ParseStreamSettings and by the implementations' Configure;
// the input holds it through boost::shared_ptr<SS::StreamSettings> (see AsVivotekSettings). The rate control
// always exists, with a CQ entry from construction. `owner` is not used here. Loop thread only.
#ifndef CORVANE_CAMERA_SETTINGS_VIVOTEK_STREAM_SETTINGS_H_
#define CORVANE_CAMERA_SETTINGS_VIVOTEK_STREAM_SETTINGS_H_

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "camera/cgi/camera_params.h"
#include "camera/settings/camera_rate_words.h"
#include "camera/settings/rate_control.h"

class CHTTPConfigConnection;
class TiXmlElement;

namespace corvane {

class CInput;

class VivotekStreamSettings : public SS::StreamSettings {
 public:
  // Defaults of the entries this class makes.
  static constexpr unsigned kDefaultQuality = 5;         // CQ "Quality", 1..10, bounds not written
  static constexpr unsigned kDefaultBitrateKbps = 2048;  // CBR "TargetBitrate", CVBR "MaximumBitrate"
  static constexpr unsigned kMinBitrateKbps = 20;        // their bounds, written to the host
  static constexpr unsigned kMaxBitrateKbps = 40000;
  static constexpr unsigned kDefaultCvbrQuality = 70;  // CVBR "Quality", 1..100, bounds not written
  // A camera that keeps answering "ERR_INVALID" is asked again this often in a row and then left alone: asked
  // for ever, it would hold the configuration connection and starve the pan/tilt/zoom requests behind it.
  static constexpr int kMaxInvalidBitrateQueries = 3;

  // The name of the settings' element, and a rate control holding a CQ entry with "Quality" 5 and no mode
  // selected.
  VivotekStreamSettings(CInput* owner, const std::string& name);
  ~VivotekStreamSettings() override;

  // BuildRateControlModes with CgiCodecName(codec).
  bool BuildRateControlModesForCodec(CHTTPConfigConnection* connection, const CameraParams& parameters,
                                     ChannelStream channelStream, std::int32_t codec);
  // Rebuilds CBR and CVBR from the parameters and selects the camera's mode. False, with CBR and CVBR gone and
  // nothing else changed, when the parameters lack the stream's "_ratecontrolmode". `connection` is not used.
  bool BuildRateControlModes(CHTTPConfigConnection* connection, const CameraParams& parameters,
                             ChannelStream channelStream, const char* codecWord);
  // Takes the selected mode, the quality scale and the selected mode's values from the parameters; true when
  // any of them changed. A CBR "_bitrate" of "ERR_INVALID" changes nothing and queues BuildRateControlQuery on
  // the connection (when there is one), at most kMaxInvalidBitrateQueries times in a row: a bit rate that the
  // camera does report starts the count again.
  bool ReadRateControl(CHTTPConfigConnection* connection, const CameraParams& parameters, ChannelStream channelStream,
                       std::int32_t codec);
  // The getparam request line (its query included) for the stream's eight rate-control parameters.
  static std::string BuildRateControlQuery(std::int32_t channel, std::int32_t stream, std::int32_t codec);

  // Takes the host's rate control (`element` is the host's "StreamSettings" element) into the model and adds a
  // camera parameter for every change of the selected mode or its values. `changed` is set false first, then
  // true when the mode changed or a camera parameter was produced (also without a connection, which adds
  // nothing but updates the model alike). force sends values that equal the stored ones. Result: false when
  // the element holds no rate control; else true when the mode changed or a value was taken from the host.
  // Throws boost::bad_lexical_cast for a bad "Min" or "Max", before anything is taken over.
  bool BuildRateControlSetParam(CHTTPConfigConnection* connection, ChannelStream channelStream, std::int32_t codec,
                                const TiXmlElement* element, bool force, bool& changed);

  // The quality shown to the host: mjpegQuality for codec 0; otherwise the CQ "Quality" while CQ is the
  // selected mode, else -1.
  int GetQuality(std::int32_t codec) const;
  // mjpegQuality for codec 0; the CQ or CVBR "Quality" in those modes (8 when absent); in any other mode logs
  // "%s: Quality not supported in this Bitrate Control mode." and gives 8.
  int GetModeQuality(std::int32_t codec) const;
  // mjpegQuality for codec 0; otherwise the CQ "Quality" while CQ is the selected mode, else nothing.
  void SetQuality(int value, std::int32_t codec);

  CInput* owner;
  std::int32_t mjpegQuality = static_cast<std::int32_t>(kDefaultQuality);  // quality of an MJPEG stream, 1..10
  QualityScale qualityScale = QualityScale::Quant;
  bool hasCbrQuant = false;  // firmware with "_cbr_quant": "cbr" means CVBR; never cleared

 private:
  SS::RateControlXMLClass& control() { return *rateControl; }
  const SS::RateControlXMLClass& control() const { return *rateControl; }
  int ModeOfCameraText(const std::string& text, int current) const;
  bool ReadCqQuality(const CameraParams& parameters, const std::string& prefix, bool holdQuality);
  void MakeCbrEntry();
  void MakeCvbrEntry();
  // Counts a CBR "ERR_INVALID" answer; true while the camera may be asked again.
  bool MayAskAgainForBitrate();

  // Queries sent in a row for an "ERR_INVALID" CBR bit rate; any other bit rate from the camera clears it.
  int invalidBitrateQueries_ = 0;
};

// The input's settings as this class, or null when they are absent or of another class.
VivotekStreamSettings* AsVivotekSettings(const boost::shared_ptr<SS::StreamSettings>& settings);

}  // namespace corvane

#endif  // CORVANE_CAMERA_SETTINGS_VIVOTEK_STREAM_SETTINGS_H_
