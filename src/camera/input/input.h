// corvane::CInput: one video input of a camera, one pair of (video channel, media stream).
//
// The camera device makes an input for each channel and stream index the camera offers (GetInput) and owns
// it. The input keeps everything kept per stream: the host's settings (size, codec, frame rate and quality
// per codec, image values, motion pre and post times), what the camera reported about the stream
// (generation, accepted sizes and frame rates, codec range, access names, RTSP port and authentication, the
// camera's parameter names for later setparam requests), 20 motion windows and the privacy mask, the digital
// I/O, the audio input, the pan/tilt/zoom record, the pending host requests, and its streaming
// implementation.
//
// Streaming is done by the implementation (corvane::IInputImpl, made through CreateInputImpl), chosen by
// CreateImplementation; the input forwards the device's select, tick, command and motion calls to it, and
// every forwarder is inert without one. The implementations read and write the public fields below
// directly. The input owns its implementation, its element copies and all members; the device owns the
// input. Loop thread only.
#ifndef CORVANE_CAMERA_INPUT_INPUT_H_
#define CORVANE_CAMERA_INPUT_INPUT_H_

#include <sys/select.h>

#include <array>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "camera/cgi/camera_params.h"
#include "camera/input/audio_input.h"
#include "camera/input/detection_window.h"
#include "camera/input/dio_state.h"
#include "camera/input/input_impl.h"
#include "camera/input/input_types.h"
#include "camera/ptz/ptz_state.h"
#include "framework/events/channel_id_block.h"

class AddressOptions;
class CDevice;
class CHTTPConfigConnection;
class TiXmlElement;

namespace SS {
class StreamSettings;
}
namespace IS {
class InputSettings;
}

namespace corvane {

class CInput {
 public:
  static constexpr std::size_t kMotionWindows = 20;
  static constexpr std::uint32_t kDefaultRtspPort = 554;
  // Frame rates above this are not taken from a camera.
  static constexpr std::int32_t kMaxFrameRate = 1000;

  // The name is the model, a blank and channel + 1. Calls ResetCameraState.
  CInput(CDevice* device, std::uint32_t channel, std::uint32_t streamIndex, AddressOptions* options,
         ResolutionEntry* maxResolution, const std::string& user, const std::string& password,
         const std::string& model);
  // Deletes the element copies, calls Disconnect(false) on the implementation and releases it.
  virtual ~CInput();
  CInput(const CInput&) = delete;
  CInput& operator=(const CInput&) = delete;

  // --- State ---
  // Forgets what a camera reading fills, before a new reading.
  void ResetCameraState();
  // Stores the credentials and port, disconnects and drops the implementation; the next camera answer builds
  // a new one.
  void SetCredentials(const std::string& user, const std::string& password, std::uint32_t httpPort);
  bool IsEnabled() const { return enabled != 0; }
  bool IsConfigured() const { return configured != 0; }
  void SetConfigured(bool value) { configured = value ? 1 : 0; }
  // The camera channel number (channelBase + channel); when 0, sets the digital I/O record's PIR flag.
  std::uint32_t MarkPirRule();
  // The PIR flag on camera channel 0, else false.
  bool HasPirRule() const;
  // The channel's number among the camera's channels, which the camera's parameter names carry.
  std::uint32_t CameraChannel() const { return channelBase + channel; }

  // --- Implementation ---
  // Makes the implementation when there is none (the "support" option, else the camera's HTTP API version,
  // decides the kind), then SetName and Configure on it; returns Configure's result (0 when no
  // implementation could be made). Then the common motion sensitivity.
  std::int32_t CreateImplementation(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                                    const std::string& model);
  std::int32_t PrepareSelect(fd_set* rd, fd_set* wr, fd_set* ex);  // -1 without implementation
  std::int32_t HandleSelect(fd_set* rd, fd_set* wr, fd_set* ex);   // 0 without implementation
  bool IsConnected();                                              // false without implementation
  void Disconnect(bool stamp);
  void Reconnect();
  void RequestStream(bool streamRequest, bool outputCommand, std::int32_t number, std::int32_t time,
                     std::int32_t milliseconds, std::int32_t action, bool recordOrAlarm,
                     CHTTPConfigConnection* connection);
  void Service(std::time_t now, CHTTPConfigConnection* connection);
  void OnMotion(bool state, std::time_t time, std::uint16_t milliseconds);

  // --- Services for the implementations ---
  // Sends the channel status event when the status differs from lastStatus.
  void SetInputStatus(std::int32_t status);
  // Sends the channel connection state when `connected` (0 or 1) differs from lastStatus.
  void ReportConnectionState(std::int32_t status, bool connected);
  // Every integer from..to into frameRates, none below 1 or above kMaxFrameRate; nothing when from > to.
  void AddFrameRateRange(std::int32_t from, std::int32_t to);
  // The ascending table ends with -1; inserts entries while not -1 and not above `bound`.
  void AddFrameRateTable(const std::int32_t* table, std::int32_t bound);
  // Inserts or overwrites the entry of "sizeCode" (generation 2) or "<w>x<h>", then UpdateMaxResolution.
  void AddStreamCapability(std::int32_t generation, std::int32_t sizeCode, std::int32_t width, std::int32_t height,
                           bool flag, const std::string& cameraValue, std::int32_t maxFrameRate);

  // --- Queries ---
  // Raises the device's largest-resolution record when width x height is larger.
  void UpdateMaxResolution(std::int32_t width, std::int32_t height);
  bool IsResolutionAllowedForModel(const ResolutionEntry& entry, const std::string& model) const;
  // The same rule for a given codec id; the device uses it with its own model name.
  static bool IsResolutionAllowedForModel(const ResolutionEntry& entry, const std::string& model,
                                          std::uint32_t standard);
  // The allowed entry of largest area, the later one winning a tie; resolutions.end() when none.
  std::map<std::string, ResolutionEntry>::const_iterator BestResolution(const std::string& model) const;
  // forcedFrameRate when non-zero, else the largest of frameRates, else 1.
  std::int32_t MaxFrameRate() const;
  // The value to send for a resolution under `paramName`; `value` unchanged when no rule applies.
  static void ResolutionParam(const std::string& paramName, std::string& value, const std::string& key,
                              std::int32_t width, std::int32_t height, const std::string& cameraValue,
                              std::int32_t streamIndex);

  // --- Host XML (request: the configuration connection, or null before the camera is known) ---
  bool ApplyConfig(const TiXmlElement& parent, const TiXmlElement& element, CHTTPConfigConnection* request,
                   std::uint8_t* streamChange, bool full);
  bool ApplyChannelConfig(const TiXmlElement* container, CHTTPConfigConnection* request, std::uint8_t* streamChange,
                          bool full);
  bool ParseStreamSettings(const TiXmlElement& channelElement, CHTTPConfigConnection* request,
                           std::uint8_t* streamChange, bool full);
  bool ParseMask(const TiXmlElement& element, CHTTPConfigConnection* request);
  bool ParseIO(const TiXmlElement& element, CHTTPConfigConnection* request);
  bool ParseMotionTimes(const TiXmlElement& element);
  bool ParseOsd(const TiXmlElement& element);
  bool ParseSchedule(const TiXmlElement& element);
  bool ParseDigPtz(const TiXmlElement& element);
  void WriteInputStatus(TiXmlElement& video, TiXmlElement& audio, TiXmlElement& encoder, TiXmlElement& standardRange,
                        TiXmlElement& trigger);
  void WriteChannelInfo(TiXmlElement& video, TiXmlElement& encoder, TiXmlElement& standardRange);
  void WriteStreamStatus(TiXmlElement& channelElement);
  void WriteStandardRange(TiXmlElement& element);
  void WritePresets(TiXmlElement& parent);
  void WriteSchedule(TiXmlElement& parent);
  void WriteOsd(TiXmlElement& parent);
  void WriteMotionTimes(TiXmlElement& parent);
  void WriteMaskXml(TiXmlElement& video);

  // --- Fields, in declaration order ---
  CDevice* device;
  boost::shared_ptr<IInputImpl> impl;
  std::uint8_t configured = 0;
  std::uint8_t enabled = 1;
  std::int32_t minStandard = 0;
  std::int32_t maxStandard = 0;
  std::uint32_t width = 640;
  std::uint32_t height = 480;
  std::uint8_t restartRequested = 0;
  std::uint32_t restartDelayMs = 0;
  std::string name;
  std::uint32_t channelBase = 0;   // set by the device
  std::uint32_t channelCount = 1;  // set by the device
  std::uint32_t channel;
  std::uint32_t streamIndex;
  std::string model;
  std::string user;
  std::string password;
  std::uint32_t httpPort = 80;
  AddressOptions* options;
  std::uint32_t forcedFrameRate = 0;
  ResolutionEntry* maxResolution;
  ImageSetting brightness;
  ImageSetting contrast;
  ImageSetting hue;
  ImageSetting saturation;
  ImageSetting sharpness;
  std::int32_t preMotionMs = 1000;
  std::int32_t postMotionMs = 1000;
  std::uint32_t cameraGeneration = 0;
  std::uint32_t streamMode = 0;
  std::uint32_t standard = 0;
  std::int32_t frameRateH265 = 1;
  std::int32_t frameRateH264 = 1;
  std::int32_t frameRateMpeg4 = 1;
  std::int32_t frameRateMjpeg = 1;
  std::int32_t qualityH265 = -1;
  std::int32_t qualityH264 = -1;
  std::int32_t qualityMpeg4 = -1;
  std::int32_t qualityMjpeg = -1;
  std::uint32_t cbrMpeg4 = 0;
  std::uint32_t cbrH265 = 0;
  std::uint32_t cbrH264 = 0;
  std::uint32_t cbrMjpeg = 0;
  std::map<std::string, ResolutionEntry> resolutions;
  std::set<int> frameRates;
  std::string rtspAccessName;
  std::string httpAccessName;
  std::array<DetectionWindow, kMotionWindows> motionWindows;
  DetectionWindow privacyMask;
  std::uint8_t rtspAuth = 0;
  std::uint32_t rtspPort = kDefaultRtspPort;
  std::unique_ptr<TiXmlElement> schedule;
  std::unique_ptr<TiXmlElement> osd;
  std::unique_ptr<TiXmlElement> digPtz;
  std::map<int, RequestRecord> outputRequests;
  std::map<int, RequestRecord> streamRequests;
  DioState dio;
  AudioInputConfig audio;
  std::int32_t videoLossState = -1;
  std::uint8_t multiChannel = 0;  // set by the device
  ChannelIdBlock channelId;
  std::int32_t lastStatus = 0;
  PtzState ptz;
  std::string codecParam;
  std::string resolutionParam;
  std::string frameRateParamH265;
  std::string frameRateParamH264;
  std::string frameRateParamMpeg4;
  std::string frameRateParamMjpeg;
  std::string qualityParamH265;
  std::string qualityParamH264;
  std::string qualityParamMpeg4;
  std::string qualityParamMjpeg;
  std::string sensitivityParam;
  boost::shared_ptr<SS::StreamSettings> streamSettings;
  boost::shared_ptr<IS::InputSettings> inputSettings;

 private:
  // Host configuration steps. `sent` records that a camera request was queued.
  bool ApplyVideoInput(const TiXmlElement& element, CHTTPConfigConnection* request, bool& sent);
  // A Context's Video > Input and Codec > Encoder > Channel elements for this input.
  bool ApplyStreamInput(const TiXmlElement& input, CHTTPConfigConnection* request, std::uint8_t& streamChange);
  bool ApplyStreamChannel(const TiXmlElement& item, CHTTPConfigConnection* request, std::uint8_t& streamChange,
                          bool full, bool& sent);
  bool ApplyAudio(const TiXmlElement& parent, const TiXmlElement& element, std::uint8_t& streamChange);
  bool ApplyEncoderChannel(const TiXmlElement& element, CHTTPConfigConnection* request, std::uint8_t& streamChange,
                           bool full, bool& sent);
  bool ApplyMotionWindows(const TiXmlElement& element, CHTTPConfigConnection* request, bool full, bool& sent);
  static void SendSetparam(CHTTPConfigConnection& request, bool& sent);
  // The setparam request, then the query that reads the stream's rate control back.
  void SendStreamSettings(CHTTPConfigConnection& request, bool& sent);
  // A stream change that queued no camera request asks the implementation to reconnect.
  void AfterHostChange(std::uint8_t streamChange, bool sent);
  // Whether the camera's codec range makes `codec` the one its parameters of that codec serve.
  bool OffersCodec(std::int32_t codec) const;
  void TakeStandard(std::int32_t codec, CHTTPConfigConnection* request);
  bool TakeSize(std::int32_t newWidth, std::int32_t newHeight, CHTTPConfigConnection* request, bool full);
  void TakeFrameRate(std::int32_t rate, CHTTPConfigConnection* request);
  bool TakeRateControl(const TiXmlElement& settings, CHTTPConfigConnection* request, bool full);

  // Description steps.
  void WriteInputChildren(TiXmlElement& input);
  // The host address word of the stream: module, device, channel and stream index.
  std::uint32_t ChannelAddress() const;
};

}  // namespace corvane

#endif  // CORVANE_CAMERA_INPUT_INPUT_H_
