// Live streams as a recording server meets them: the real libcorvane.so, loaded and driven by the small
// host's core (PluginHost), configured with a simulated camera (SimulatedCamera) whose parameter answer
// points the plug-in at an RTSP server on loopback: GStreamer's (for the payload formats and transports) or
// the camera's own RTSP service (for the camera's events and its faults).
//
// The host here keeps every video and audio record it receives, with the bytes of its frame, and every log
// line, event and document, each in the order it came. It copies them inside HostWork scopes, so a test
// that counts the plug-in's allocations (allocation_counter.h) does not count the host's.
//
// The tests run in a network of their own (private_network.h). Every wait is bounded and ends as soon as
// what it waits for has happened; the plug-in runs on the real clock, so a wait for one of its time-outs
// lasts as long as that time-out.
#ifndef CORVANE_TESTS_END_TO_END_STREAMING_STREAMING_SYSTEM_H_
#define CORVANE_TESTS_END_TO_END_STREAMING_STREAMING_SYSTEM_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "camera/simulated_camera.h"
#include "corvane/host_records.h"
#include "host/cipher_key.h"
#include "host/host_core.h"
#include "support/gst_rtsp_server.h"

namespace corvane::test::streaming {

// The device number the tests give their camera.
inline constexpr int kDevice = 1;
inline constexpr char kUser[] = "root";
inline constexpr char kPassword[] = "stream pass";

// The address word of a stream's video records, and of its audio records (input number + 16).
std::uint32_t VideoAddress(int channel, int stream = 0, int device = kDevice);
std::uint32_t AudioAddress(int channel, int stream = 0, int device = kDevice);

// A video or audio record as the host received it.
struct HostFrame {
  HostRecord record;  // as handed over; record.data is where the frame lay in the plug-in's memory
  std::string bytes;  // the frame
  std::chrono::steady_clock::time_point received;
  std::int64_t received_wall_ms = 0;  // the wall clock's milliseconds since 1970 when it came
};

// A log line or an event document with the time the host received it.
struct TimedText {
  std::chrono::steady_clock::time_point received;
  std::string text;
};

// Milliseconds since 1970 of a frame's time stamp.
std::int64_t FrameTimeMs(const HostFrame& frame);

// How the plug-in reaches the camera's stream: the device option "transport", or none (RTSP over TCP).
enum class Transport { kTcp, kUdp, kHttpTunnel, kHttpsTunnel };
const char* TransportName(Transport transport);
// "Tcp", "Udp", "HttpTunnel", "HttpsTunnel": for test names.
const char* TransportSuffix(Transport transport);
void PrintTo(Transport transport, std::ostream* out);
// "transport=...&verify_tls=off" as the device options of the host's ipAddress; empty for kTcp. The
// HTTPS tunnel's server has a self-signed certificate, which the camera's device option lets through.
std::string TransportOptions(Transport transport);

// libcorvane.so loaded, opened and reading, with the host's cipher key in the working directory (the test
// holds a WorkDir) and the retry time set to kSecondsPerConnect. Stop (or the destructor) shuts it down.
class StreamingPlugin {
 public:
  StreamingPlugin();
  ~StreamingPlugin();
  StreamingPlugin(const StreamingPlugin&) = delete;
  StreamingPlugin& operator=(const StreamingPlugin&) = delete;

  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }

  // Hands a document over and waits until the processing loop has taken it (released its buffer).
  bool Configure(const std::string& xml);
  bool Command(const std::string& xml);
  void Stop();

  // Called on the plug-in's thread after each video record has been kept, with the number kept so far of
  // its address; inside host work. Set it before the stream starts.
  void SetVideoObserver(std::function<void(const HostFrame& frame, std::size_t count)> observer);

  // kind: kHostRecordVideo or kHostRecordAudio.
  std::vector<HostFrame> Frames(std::uint64_t kind, std::uint32_t address) const;
  std::size_t FrameCount(std::uint64_t kind, std::uint32_t address) const;
  // The address words that records of the kind came with, in the order they first came.
  std::vector<std::uint32_t> Addresses(std::uint64_t kind) const;
  std::vector<std::string> Logs() const;
  // Log lines from position `from` on that contain `part`.
  std::vector<std::string> LogsContaining(std::string_view part, std::size_t from = 0) const;
  // Event documents (kind 4), in order.
  std::vector<std::string> Events() const;
  // The same, each with the time the host received it.
  std::vector<TimedText> TimedLogs() const;
  std::vector<TimedText> TimedEvents() const;

  // Re-checks the condition after every record until it holds (true) or the limit passes (false).
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) const;
  bool WaitForFrames(std::uint64_t kind, std::uint32_t address, std::size_t count,
                     std::chrono::milliseconds limit) const;
  bool WaitForLog(std::string_view part, std::chrono::milliseconds limit, std::size_t from = 0) const;

  // The plug-in's log from position `from` on, one line each, for a failure message.
  std::string LogText(std::size_t from = 0) const;

 private:
  struct Kept;
  void Take(const HostRecord& record, std::string_view data);
  bool HandOver(const std::function<bool()>& post);

  bool started_ = false;
  std::string failure_;
  std::optional<host::CipherKey> key_;
  std::shared_ptr<Kept> kept_;
  std::unique_ptr<host::PluginHost> host_;
};

// --- GStreamer's server ---

// The server's options for the mounts ("/path=case:file..."): the camera's login (Basic), the clips' frame
// rate; for the tunnels their standard ports, and for the HTTPS one TLS with a self-signed certificate made
// once per test program.
GstRtspServer::Options ServerOptions(Transport transport, std::vector<std::string> mounts);
// What the plug-in logged and the end of what the server logged, for a failure message.
std::string PlayContext(const StreamingPlugin& plugin, const GstRtspServer& server);

// --- Host documents ---

// A Device element for the camera: its HTTP port, the tests' credentials and the device options (may be
// empty), then the children.
std::string DeviceElement(std::uint16_t http_port, const std::string& options, const std::string& children = "");
// The host's configuration of further streams of channel 0: a Context for each stream index.
std::string ContextElements(const std::vector<int>& streams, int channel = 0);

// --- Event documents ---

// The leaves of an event document, one line each, as "Device(Number=1)/Video/Input(Number=0,Motion=1)":
// every element below Devices (or the Analytics element) with its attributes in document order, Time and
// Milliseconds left out.
std::vector<std::string> EventLines(const std::string& document);
// The event lines of every document from position `from` on that contain `part`.
std::vector<std::string> EventLinesContaining(const std::vector<std::string>& documents, std::string_view part,
                                              std::size_t from = 0);

// --- Cameras ---

// A simulated camera of the model with the tests' account; with clips it streams them over its own RTSP
// service (an H.264 Annex-B file and a mu-law file). Null, with a test failure, when it cannot start.
std::unique_ptr<camera_sim::SimulatedCamera> StartStreamingCamera(
    const std::string& model, const std::string& video_clip = "", const std::string& audio_clip = "",
    std::chrono::milliseconds session_timeout = std::chrono::seconds(60));
// Sets the camera's answer for one stream of channel 0 of a single-channel model: the RTSP port, the
// stream's access name (the server's mount without its "/") and its codec word ("h264", "mjpeg", ...),
// which the camera then offers.
void PointStreamAt(camera_sim::SimulatedCamera& camera, int stream, std::uint16_t rtsp_port,
                   const std::string& access_name, const std::string& codec);

}  // namespace corvane::test::streaming

#endif  // CORVANE_TESTS_END_TO_END_STREAMING_STREAMING_SYSTEM_H_
