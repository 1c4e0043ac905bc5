// corvane::CRtspInputImpl: the streaming of one video input of a camera whose HTTP API is 301 or later.
//
// It is at once the input's implementation (corvane::IInputImpl) and the RTSP session driver of its stream
// (DovraRtspCommandHandler, its primary base). The owner input makes it, configures it with every camera
// answer (setup reading, then the camera's current settings) and pumps it once a loop pass; the class
// decides when a session opens, drops it when no video arrives for 10 s, paces new attempts with a back-off,
// and turns the driver's frames and the camera's header-extension events into host records and events.
//
// Files: rtsp_input_lifecycle.cc (construction, the select pass, opening and dropping the session),
// rtsp_input_requests.cc (host stream and output requests, the tick, motion), rtsp_input_delivery.cc
// (frames and the event block), rtsp_setup_reading.cc (ReadCameraSetup), rtsp_input_configure.cc
// (Configure).
//
// Ownership: the owner input holds this object through a boost::shared_ptr made from the concrete type, and
// outlives it; this class keeps a plain pointer to it. The driver base owns the session. Thread: everything,
// the driver's callbacks included, runs on the processing-loop thread.
#ifndef CORVANE_RTSP_INPUT_RTSP_INPUT_IMPL_H_
#define CORVANE_RTSP_INPUT_RTSP_INPUT_IMPL_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "camera/cgi/camera_params.h"
#include "camera/input/input_impl.h"
#include "network/socket/socket_activity_monitor.h"
#include "rtsp/codecs/encoding_list.h"
#include "rtsp/input/event_block.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace corvane {

class CInput;

class CRtspInputImpl final : public DovraRtspCommandHandler, public IInputImpl {
 public:
  // A session with no video frame for this long is dropped.
  static constexpr std::uint64_t kNoDataSeconds = 10;
  static constexpr const char* kUserAgent = "RTPQuPlayer";
  static constexpr const char* kDefaultAccessName = "live.sdp";

  explicit CRtspInputImpl(CInput& owner);
  ~CRtspInputImpl() override;

  // The host format bits of a handler codec code (1..11); 0 for any other code, and for H.265.
  static std::uint32_t HostFormatOf(std::uint32_t codec);

  // --- The driver's operations (rtsp_input_delivery.cc, and the select pass in rtsp_input_lifecycle.cc) ---
  void OnUserData(const std::uint8_t* data, std::uint32_t length, timeval time) override;
  void OnMetadata(const std::uint8_t* data, std::uint32_t length, timeval time) override;
  std::uint32_t OnExtensionData(std::uint8_t* data, std::uint32_t length, std::uint16_t word) override;
  int GetWidth() override;
  int GetHeight() override;
  // Shared by both faces: the driver's pump and the input's select pass.
  int PrepareSelect(fd_set* read, fd_set* write, fd_set* except) override;
  int HandleSelect(fd_set* read, fd_set* write, fd_set* except) override;
  void OnVideoFrame(std::uint32_t length, std::uint8_t frame_type, std::uint32_t codec, std::uint32_t flags,
                    timeval presentation) override;
  void OnAudioFrame(std::uint32_t length, std::uint32_t codec, timeval presentation) override;
  void OnFrameInfo(timeval presentation, timeval second, std::uint8_t frame_flags) override;

  // --- corvane::IInputImpl ---
  bool IsConnected() override;
  // Drops the session and starts the back-off afresh; the owner's flag is not used.
  void Disconnect(bool stamp) override;
  // Clears the owner's restart request and drops the session; the next pass may open a new one.
  void Reconnect() override;
  void SetName(const std::string& name) override;
  void SetReconnectTime(std::time_t now) override;
  std::string GetCapabilityList() override;
  // 1 when done; 0 when the camera's codec or resolution cannot be used (the input is then disconnected).
  std::int32_t Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                         const std::string& model) override;
  void RequestStream(bool video, bool output, std::int32_t number, std::int32_t time, std::int32_t milliseconds,
                     std::int32_t action, bool on, CHTTPConfigConnection* connection) override;
  void Service(std::time_t now, CHTTPConfigConnection* connection) override;
  void OnMotion(bool state, std::time_t time, std::uint16_t milliseconds) override;

  // Reads what the camera offers for this input's channel and stream into the owner and the encoding list;
  // false, changing nothing, when the answer lacks a name this firmware family always has.
  bool ReadCameraSetup(const CameraParams& params);

  // What tests and diagnostics read.
  bool ready() const { return ready_; }
  bool stream_requested() const { return stream_requested_; }
  std::int32_t motion() const { return motion_; }
  std::int32_t rule_state() const { return rule_state_; }
  std::int32_t video_loss() const { return video_loss_; }
  ipcam::EncodingList& encodings() { return encodings_; }

 private:
  // Lifecycle.
  bool IsActive() const;
  bool MayOpen();
  bool RestartPending();
  bool VerifiesTls() const;
  void TransportOption();
  // Hides the driver's Open, which it calls last.
  void Open();
  void DisconnectSession(bool resetRetry);
  void SetConnected(bool connected);
  void ResetOwner();
  void ReportSessionError();

  // Delivery.
  void TakeFrameEvents(const FrameHeaderEvents& events);
  void ReportDigitalIo(std::time_t seconds, std::uint16_t milliseconds);

  CInput* owner_;
  bool ready_ = false;
  bool connected_ = false;
  bool report_all_io_ = true;
  SocketActivityMonitor monitor_;
  std::uint32_t disconnect_time_ = 0;  // NowMs when a connected session was dropped for a restart; else 0
  std::int32_t rule_state_ = -1;
  std::int32_t motion_ = -1;
  std::int32_t video_loss_ = -1;
  std::int32_t last_motion_sent_ = -1;
  std::int32_t last_rule_state_sent_ = -1;
  bool stream_requested_ = false;
  ipcam::EncodingList encodings_;
};

}  // namespace corvane

#endif  // CORVANE_RTSP_INPUT_RTSP_INPUT_IMPL_H_
