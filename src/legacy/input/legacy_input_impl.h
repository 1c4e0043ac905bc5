// corvane::CLegacyInputImpl: the streaming of one video input of a camera whose firmware predates the RTSP-era
// interface (HTTP API below 301, or the device option support=legacy).
//
// It owns at most one legacy stream (legacy/streams/), chosen by the input's Stream Mode:
//   1  CVivotek7000JPEGStream   HTTP MJPEG on the HTTP port, the HTTP access name
//   2  CVivotek6000MPEGStream   VCM in an HTTP tunnel on the HTTP port
//   3  CVivotek7000H264Stream (Standard 5) or CVivotek7000MPEGStream, RTSP over TCP on the RTSP port
// The stream does no socket I/O; this class runs its state machine, puts its sockets into the select sets,
// sends and receives for it, gives it up after 30 s of silence on a watched socket, and replaces a stream
// that fails by a new one that waits one connect window. It turns the host's stream requests into the
// stream's stream-wanted flag, drives the camera's outputs from the host's output requests, reports video
// loss, and makes the stream 5 s after a disconnect that asked for one (the reconnect stamp). A stream is made
// only for an input that the host has enabled, and for a channel's later streams only once the host has
// configured them.
//
// Files: legacy_input_lifecycle.cc (making and replacing the stream), legacy_input_select.cc (the select
// pass), legacy_input_requests.cc (host requests, the tick), legacy_setup_reading.cc and
// legacy_capability_setup.cc (ReadCameraSetup: the three firmware generations, with the candidate lists of
// legacy_input_names.h), legacy_input_configure.cc (Configure).
//
// Ownership: the owner input holds this object through a boost::shared_ptr made from the concrete type and
// outlives it; it calls Disconnect before releasing it. This class owns the stream. Loop thread only.
#ifndef CORVANE_LEGACY_INPUT_LEGACY_INPUT_IMPL_H_
#define CORVANE_LEGACY_INPUT_LEGACY_INPUT_IMPL_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "camera/cgi/camera_params.h"
#include "camera/connection/socket_service.h"
#include "camera/input/input_impl.h"
#include "legacy/streams/vivotek_stream.h"

namespace corvane {

class CInput;

class CLegacyInputImpl final : public IInputImpl {
 public:
  // A watched socket that expects data and has seen none for longer than this is given up.
  static constexpr std::int64_t kInactivitySeconds = 29;
  // A stamped disconnect makes the next stream this much later.
  static constexpr std::int64_t kReconnectDelaySeconds = 5;

  enum StreamMode : std::uint32_t { kUndetermined = 0, kHttpMjpeg = 1, kVcmTunnel = 2, kRtspOverTcp = 3 };

  explicit CLegacyInputImpl(CInput& owner);
  ~CLegacyInputImpl();
  CLegacyInputImpl(const CLegacyInputImpl&) = delete;
  CLegacyInputImpl& operator=(const CLegacyInputImpl&) = delete;

  // --- corvane::IInputImpl ---
  // Runs the stream's step, then adds its sockets; -1 without a stream or while a socket is in its connect
  // window.
  std::int32_t PrepareSelect(fd_set* read, fd_set* write, fd_set* except) override;
  // Sends and receives for the stream's sockets; a failure replaces the stream. Always 0.
  std::int32_t HandleSelect(fd_set* read, fd_set* write, fd_set* except) override;
  // Once the stream has delivered its first key frame.
  bool IsConnected() override;
  // Deletes the stream; with `stamp` the next one is made kReconnectDelaySeconds later.
  void Disconnect(bool stamp) override;
  // Replaces the stream by a new one for the input's Stream Mode (none when it cannot be made).
  void Reconnect() override;
  // 1 when configured; 0 when the camera cannot be used (the input is then disconnected).
  std::int32_t Configure(CHTTPConfigConnection* connection, const CameraParams& params, bool* changed,
                         const std::string& model) override;
  void SetName(const std::string& name) override;
  void SetReconnectTime(std::time_t time) override;
  // The lowest codec id, or the lowest and the highest joined by ",".
  std::string GetCapabilityList() override;
  void RequestStream(bool video, bool output, std::int32_t number, std::int32_t seconds, std::int32_t milliseconds,
                     std::int32_t action, bool start, CHTTPConfigConnection* connection) override;
  void Service(std::time_t now, CHTTPConfigConnection* connection) override;
  // Motion reaches the host from the frames; nothing to do.
  void OnMotion(bool state, std::time_t time, std::uint16_t milliseconds) override;

  // Reads which of the three older firmware generations the camera's answer belongs to and rebuilds the
  // input's camera-derived state from it: false, touching nothing, when no parameter family is recognised;
  // true otherwise, with the input's camera generation 1, 2 or 3, or 0 for a camera that cannot be used.
  bool ReadCameraSetup(const CameraParams& params);
  // The maximum frame rate that a camera of the global capability family lists for the size, or 0.
  static std::int32_t ParseCapabilities(const CameraParams& params, std::int32_t width, std::int32_t height);
  // The same for the channel capability family, by the stream's codec and the channel's sensor mode.
  static std::int32_t ParseStreamCapabilities(const CameraParams& params, std::int32_t width, std::int32_t height,
                                              std::uint32_t c, std::uint32_t s);

  // What tests and diagnostics read.
  CVivotekStream* stream() const { return stream_.get(); }
  std::time_t reconnect_stamp() const { return reconnect_stamp_; }

 private:
  enum class Family { kDotted, kGlobal, kChannel };

  // Reconnect, then Restart on the new stream: its attempt follows one connect window later.
  void RecreateStream();
  // Forgets what the input learnt from the camera, the codec range included.
  void ResetOwner();
  // Makes the stream for the input's Stream Mode; null when the mode names none.
  std::unique_ptr<CVivotekStream> MakeStream();
  // Whether the input may have a stream at all: enabled, and for a later stream configured by the host.
  bool MayStream() const;
  // Whether a stream exists in one of Stream Modes 1 to 3, the only ones whose stream-wanted and video-loss
  // flags count.
  bool StreamOfKnownMode() const;

  // The select pass.
  bool ReportInactivity();
  // Applies a socket step's result; false when the stream has been replaced and the pass must end.
  bool Settle(const SocketStepResult& result);

  // Setup reading by family.
  void ReadDottedSetup(const CameraParams& params);
  void ReadCapabilitySetup(const CameraParams& params, Family family);
  // The resolution list's entries, added until the first name that is not a size; named sizes take the
  // height of the video standard.
  void AddResolutions(const CameraParams& params, std::string_view list, Family family, bool pal);

  // Configure's Stream Mode and Standard from the camera generation; false when the codec cannot be used.
  bool TakeStreamMode(const CameraParams& params, bool& changed);
  // Disconnects without a reconnect stamp and logs the format with the input's name; 0.
  std::int32_t Reject(const char* format);

  std::time_t reconnect_stamp_ = 0;  // whole seconds; 0 when no stream is due
  CInput* owner_;
  std::unique_ptr<CVivotekStream> stream_;
};

}  // namespace corvane

#endif  // CORVANE_LEGACY_INPUT_LEGACY_INPUT_IMPL_H_
