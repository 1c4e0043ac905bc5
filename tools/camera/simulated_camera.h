// A simulated camera for tests, the demo and the benchmark: a camera model (camera_model.h) served over
// real HTTP on 127.0.0.1, with Basic authorization and the CGI scripts of cgi.h, and its clips streamed over
// RTSP (rtsp_service.h) with the events set here in every picture. A model of the older firmware streams
// its own way: RTSP with the frame header in an info struct, and on the HTTP port the VCM tunnel and Motion
// JPEG server push (http_streams.h).
//
//   std::string error;
//   auto camera = SimulatedCamera::Start({.model = "dome", .accounts = {{"root", "secret"}}}, &error);
//   ... point the code under test at 127.0.0.1:camera->http_port() ...
//   camera->WaitForRequests(1, std::chrono::seconds(5));
//   camera->AddFault(Fault::Refuse(500).On("setparam.cgi").Times(1));
//   camera->SetMotion(0, true);  // window 0 of channel 0 reports motion from the next picture on
//
// Each service runs on a thread of its own; every member here may be called from any thread, while the
// camera serves. The destructor stops the camera.
#ifndef CORVANE_TOOLS_CAMERA_SIMULATED_CAMERA_H_
#define CORVANE_TOOLS_CAMERA_SIMULATED_CAMERA_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_state.h"
#include "camera/fault.h"
#include "camera/media_clips.h"

namespace corvane::camera_sim {

class HttpService;
class RtspService;

struct CameraOptions {
  std::string model = "current";  // a built-in model (BuiltInModelNames)
  std::uint16_t http_port = 0;    // 0: a free port
  // The accounts the camera accepts are the model's users, each with an empty password, and then these;
  // an account replaces the model's user of the same name. RTSP takes the same accounts.
  std::vector<Account> accounts;
  std::uint16_t rtsp_port = 0;             // 0: a free port
  std::string rtsp_address = "127.0.0.1";  // IPv4
  std::string video_clip;                  // a file of H.264 Annex-B; empty: RTSP streams carry no video
  std::string audio_clip;                  // a file of G.711 mu-law at 8 kHz; empty: no audio
  std::chrono::milliseconds rtsp_session_timeout = std::chrono::seconds(60);
  std::string mpeg4_clip;  // MPEG-4 part 2 for the older firmware's VCM tunnel and RTSP; empty: none
  std::string mjpeg_clip;  // JPEG pictures for the older firmware's Motion JPEG; empty: none
  // The first sequence number of every RTP stream and VCM media channel; random when not given.
  std::optional<std::uint16_t> first_sequence;
  // An RTSP session that plays starts its clips after a random delay below this (0: at once), so that
  // cameras set up together stream out of step, as each would wait for its next key picture.
  std::chrono::milliseconds start_spread{0};
};

class SimulatedCamera {
 public:
  // Starts the camera; none, with a reason in *error, when the model is unknown, a clip cannot be read or a
  // port cannot be had.
  static std::unique_ptr<SimulatedCamera> Start(const CameraOptions& options, std::string* error);
  // The same with clips already read (many cameras can share them); the clip paths of `options` are not read.
  static std::unique_ptr<SimulatedCamera> Start(const CameraOptions& options, MediaClips clips, std::string* error);
  ~SimulatedCamera();
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  // Stops every service; connections are closed and answers not yet sent are dropped. Safe to call twice.
  void Stop();

  std::uint16_t http_port() const;
  std::uint16_t rtsp_port() const;
  std::string model_name() const;

  // The requests received, in order, each with the status answered.
  std::vector<ReceivedRequest> Requests() const;
  std::size_t RequestCount() const;
  // Waits until at least `count` requests were received; false when `limit` passed first.
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds limit) const;
  void ClearRequests();

  // Faults apply to requests received from now on (fault.h); ClearFaults clears the VCM faults too.
  void AddFault(Fault fault);
  void ClearFaults();

  // The stored parameters, as getparam and setparam see them (names in either form). A model's
  // network_http_port holds the port the camera serves on.
  std::optional<std::string> Parameter(std::string_view name) const;
  // Adds a name the camera lacks; false, changing nothing, for a name or value a model could not hold.
  bool SetParameter(std::string_view name, std::string_view value);
  bool RemoveParameter(std::string_view name);

  // What pan/tilt/zoom and output requests did.
  PtzHead Ptz(int channel) const;
  std::optional<bool> Output(int port) const;  // none when no request set that port

  // The RTSP requests received, in order, each with the status answered (0 for none).
  std::vector<ReceivedRequest> RtspRequests() const;
  bool WaitForRtspRequests(std::size_t count, std::chrono::milliseconds limit) const;

  // The events that the pictures report from now on (camera_events.h); false, changing nothing, for a
  // window, input or channel out of range.
  bool SetMotion(int window, bool on, int channel = 0);
  bool SetVideoLoss(bool on, int channel = 0);
  bool SetInput(int input, bool high);
  void SetPir(bool on);
  CameraEvents Events() const;

  // The video pictures that fell due on every RTSP session so far, sent or dropped.
  PictureCounts Pictures() const;

  // RTSP faults; each has taken effect when the call returns. A stall keeps every connection and sends
  // nothing (answers, media) until it is lifted; video then resumes at a key picture. Close ends every
  // connection in order; restart resets them and refuses new ones for `refuse_for`.
  void StallRtsp(bool stalled);
  void CloseRtspConnections();
  void RestartRtsp(std::chrono::milliseconds refuse_for);
  // Every stream connection open now, RTSP and the older firmware's on the HTTP port, gets `bytes` random
  // bytes next, between two of its messages or frames; an RTSP session over UDP also gets them as one
  // datagram on each track. Taken effect when the call returns.
  void SendGarbage(std::size_t bytes);

  // Faults of the older firmware's streams on the HTTP port (the VCM tunnel, Motion JPEG), with the same
  // effect as the RTSP ones: a stall keeps every stream's connection and sends nothing, answers to new
  // streams' requests included; close ends every stream's connection. A request that opens a stream is also
  // subject to the faults of AddFault.
  void StallHttpStreams(bool stalled);
  void CloseHttpStreams();
  // The next picture of every stream of the older firmware open now (HTTP and RTSP) goes out with a frame
  // header whose codec tag names no codec ("XXXX").
  void CorruptStreams();
  // VCM replies that go wrong (fault.h), and the VCM requests received, in order, each with the status of
  // its reply (0 for none).
  void AddVcmFault(VcmFault fault);
  std::vector<ReceivedRequest> VcmRequests() const;
  bool WaitForVcmRequests(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  SimulatedCamera();

  std::unique_ptr<CameraState> state_;
  std::unique_ptr<HttpService> http_;
  std::unique_ptr<RtspService> rtsp_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_SIMULATED_CAMERA_H_
