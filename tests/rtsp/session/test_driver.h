// A session driver as its owner would make it, for tests: it keeps everything the driver hands it (frames,
// user data, metadata, header extensions, every report it drains after a pass), and its packet handlers are
// small stand-ins whose behaviour a test can read off the payload:
//
//   video  each NAL unit is one frame; an IDR (type 5) is a key frame and frame type 1, any other type 2;
//          an SEI (type 6) finishes no frame and goes to the user-data buffer; the frame's time is the capture
//          time it was given plus `video_time_shift_ms`.
//   audio  each payload is one frame.
//
// With real_handlers set, the driver's own factory makes them instead. Pump runs one pass of an owner's loop
// over the driver and, when given, a scripted camera.
#ifndef CORVANE_TESTS_RTSP_SESSION_TEST_DRIVER_H_
#define CORVANE_TESTS_RTSP_SESSION_TEST_DRIVER_H_

#include <sys/time.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rtsp/session/dovra_rtsp_command_handler.h"
#include "rtsp/session/scripted_rtsp_server.h"
#include "support/host_capture.h"

namespace corvane::test {

class TestDriver : public DovraRtspCommandHandler {
 public:
  struct VideoFrame {
    Bytes bytes;
    std::uint8_t type = 0;
    std::uint32_t codec = 0;
    std::uint32_t flags = 0;
    timeval at{};
  };
  struct AudioFrame {
    Bytes bytes;
    std::uint32_t codec = 0;
    timeval at{};
  };
  struct Piece {
    Bytes bytes;
    timeval at{};
  };

  explicit TestDriver(std::uint32_t device = 1, std::uint32_t channel = 0, std::uint32_t stream = 0)
      : DovraRtspCommandHandler(device, channel, stream) {}
  ~TestDriver() override = default;

  // Points the stream URI at the camera: rtspt://127.0.0.1:<port>/stream unless told another scheme.
  void Aim(std::uint16_t port, std::uint32_t scheme_type = 3, const std::string& scheme = "rtspt");

  bool AcceptSubsession(MediaSubsession& subsession) override;
  void OnUserData(const std::uint8_t* data, std::uint32_t length, timeval time) override;
  void OnMetadata(const std::uint8_t* data, std::uint32_t length, timeval time) override;
  std::uint32_t OnExtensionData(std::uint8_t* data, std::uint32_t length, std::uint16_t word) override;
  int GetWidth() override { return width; }
  int GetHeight() override { return height; }
  void OnVideoFrame(std::uint32_t length, std::uint8_t frame_type, std::uint32_t codec, std::uint32_t flags,
                    timeval presentation) override;
  void OnAudioFrame(std::uint32_t length, std::uint32_t codec, timeval presentation) override;
  void OnFrameInfo(timeval presentation, timeval second, std::uint8_t frame_flags) override;
  std::unique_ptr<MediaSessionPacketHandler> CreatePacketHandler(MediaSubsession& subsession) override;
  void OnResponseOk() override;

  // The last-error record as the owner drains it after a pass, when it holds something.
  void DrainReport();
  // The texts of every report drained, with their codes: "2003 ClientDataProc: ...".
  std::vector<std::string> ReportLines() const;
  bool Reported(std::uint32_t code) const;

  // What the driver keeps to itself, for the tests to look at.
  using DovraRtspCommandHandler::media_clock_offset_ms;
  using DovraRtspCommandHandler::media_session;
  using DovraRtspCommandHandler::OnDescribeResponse;
  using DovraRtspCommandHandler::OnOptionsResponse;
  using DovraRtspCommandHandler::OnPlayResponse;
  using DovraRtspCommandHandler::OnSetupResponse;
  using DovraRtspCommandHandler::OnTeardownResponse;
  using DovraRtspCommandHandler::RegisteredDriver;
  using DovraRtspCommandHandler::rtsp_client;
  using DovraRtspCommandHandler::session_transport;
  using DovraRtspCommandHandler::SetLastError;
  using DovraRtspCommandHandler::ToMediaClock;
  using DovraRtspCommandHandler::uses_404_fallback;
  using DovraRtspCommandHandler::video_buffer_request;
  using DovraRtspCommandHandler::video_handler;

  int width = 640;
  int height = 480;
  bool real_handlers = false;
  std::uint64_t video_time_shift_ms = 0;
  std::function<bool(MediaSubsession&)> accept;  // empty: every subsession
  // Called at the end of OnVideoFrame, as an owner that acts on a frame would.
  std::function<void()> after_video_frame;

  std::vector<VideoFrame> video_frames;
  std::vector<AudioFrame> audio_frames;
  std::vector<Piece> user_data;
  std::vector<Piece> metadata;
  std::vector<Piece> extensions;
  int frame_infos = 0;
  int responses_ok = 0;
  int plays_answered = 0;  // successful PLAY replies
  std::vector<SessionError> reports;
  int audio_payloads_processed = 0;  // by the stand-in audio handler
  int video_payloads_processed = 0;  // by the stand-in video handler
};

// One pass of an owner's loop: the driver's sockets and the camera's into the sets, select (20 ms at most),
// the driver's HandleSelect, the camera's service, and the driver's report drained. The highest descriptor
// the driver added, or -1.
int Pump(TestDriver& driver, ScriptedRtspServer* camera = nullptr);
// Passes until done() holds, at most `passes`; whether it held.
bool PumpUntil(TestDriver& driver, ScriptedRtspServer* camera, const std::function<bool()>& done, int passes = 400);

// The plug-in loaded as the host loads it, so that the HTTP tunnel's libcurl transfers run; its passes pump
// them beside the driver, as the processing loop does. One at a time; it must outlive the drivers.
class TunnelBed {
 public:
  TunnelBed();
  ~TunnelBed();
  TunnelBed(const TunnelBed&) = delete;
  TunnelBed& operator=(const TunnelBed&) = delete;

  // One pass: the driver's sockets and the transfers' into the sets, select (20 ms at most), the driver's
  // HandleSelect, the jobs due, and the driver's report drained.
  void Pass(TestDriver& driver);

 private:
  HostCapture host_;
};

// Open, then passes until the PLAY reply has come; whether it came.
bool OpenAndPlay(TestDriver& driver, ScriptedRtspServer& camera);

// A session description of media sections written "medium encoding/rate payload-type [fmtp]", e.g.
// "video H264/90000 96" or "video H264/90000 96 packetization-mode=2"; section k has the control
// "track<k>" (and interleaved channels 2k and 2k+1). H.264 without fmtp gets packetization-mode=1.
std::string Sdp(const std::vector<std::string>& sections);
// The usual camera: H.264 video, PCMU audio.
inline const std::vector<std::string> kVideoAndAudio = {"video H264/90000 96", "audio PCMU/8000 0"};

// NAL units as the stand-in video handler reads them.
Bytes Idr(std::size_t size = 32, std::uint8_t fill = 0x11);
Bytes Slice(std::size_t size = 32, std::uint8_t fill = 0x22);
Bytes Sei(std::size_t size = 16);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_RTSP_SESSION_TEST_DRIVER_H_
