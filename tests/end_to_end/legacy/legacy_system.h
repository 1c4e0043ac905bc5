// Older cameras as a recording server meets them: the real libcorvane.so, loaded and driven by the small
// host's core (RunningPlugin, camera_system.h), configured with a simulated camera of the older firmware
// (SimulatedCamera) that streams FFmpeg's clips (support/media_clips.h) the three older ways: MPEG-4 over the
// VCM tunnel, Motion JPEG over HTTP, and MPEG-4, H.264 and mu-law audio over RTSP on TCP, each frame behind
// the camera's frame header with its events.
//
// The program runs in a network of its own (support/private_network.h): the dotted families are reached on
// RTSP port 554. Every wait is bounded and ends as soon as what it waits for has happened; the plug-in runs
// on the real clock with the retry time of camera_system.h (kSecondsPerConnect), so a wait for a reconnection
// lasts about that long.
#ifndef CORVANE_TESTS_END_TO_END_LEGACY_LEGACY_SYSTEM_H_
#define CORVANE_TESTS_END_TO_END_LEGACY_LEGACY_SYSTEM_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/simulated_camera.h"
#include "corvane/host_records.h"
#include "end_to_end/camera/camera_system.h"
#include "support/media_clips.h"

namespace corvane::test::legacy_e2e {

inline constexpr int kDevice = 1;
inline constexpr char kUser[] = "root";
// With a blank and a colon, which an unescaped header or URL would split.
inline constexpr char kPassword[] = "older: pass";
// Where the plug-in looks for the RTSP service of a dotted-family camera.
inline constexpr std::uint16_t kDottedRtspPort = 554;
// Every RTP stream and VCM media channel starts its sequence numbers this close to the wrap, so that each
// stream sees them wrap within its first frames.
inline constexpr std::uint16_t kFirstSequence = 65530;

// The address words of channel 0's video records (by stream index) and of its audio records.
std::uint32_t VideoAddress(int stream = 0);
std::uint32_t AudioAddress();

// The clips the cameras stream: FFmpeg's (support/media_clips.h), and one made here.
enum class Clip {
  kMpeg4,  // 320 x 240 at 15 a second, as the next two; a key frame every fifth picture
  kJpeg,
  kH264,                  // two slices a picture
  kH264Burst,             // 1280 x 720, the first picture a key frame of about 800 kB
  kH264FragmentedSlices,  // 640 x 480, three slices a picture, each larger than an RTP packet
};
// The clip's file, made on first use; empty with the reason in error when FFmpeg could not make it.
std::filesystem::path ClipFile(Clip clip, std::string& error);

// The codecs the older cameras stream, with what the host and FFmpeg know them by.
struct VideoCodec {
  Clip clip;
  std::uint64_t format_bits;  // of the host's format word
  const char* demuxer;        // FFmpeg's name for the elementary stream
};
inline constexpr VideoCodec kMpeg4 = {Clip::kMpeg4, 0x20, "m4v"};
inline constexpr VideoCodec kJpeg = {Clip::kJpeg, 0x8, "mjpeg"};
inline constexpr VideoCodec kH264 = {Clip::kH264, 0x40, "h264"};
inline constexpr VideoCodec kH264Burst = {Clip::kH264Burst, 0x40, "h264"};
inline constexpr VideoCodec kH264FragmentedSlices = {Clip::kH264FragmentedSlices, 0x40, "h264"};

// A simulated camera of the model with the tests' account and every clip it can stream (MPEG-4, Motion JPEG,
// H.264 of the kind given, mu-law), serving RTSP on rtsp_port and HTTP on http_port (0: any). Null, with a
// test failure, when it cannot start.
std::unique_ptr<camera_sim::SimulatedCamera> StartLegacyCamera(const std::string& model, std::uint16_t rtsp_port = 0,
                                                               Clip h264_clip = Clip::kH264,
                                                               std::uint16_t http_port = 0);

// --- Host documents ---

// A Device element for the camera on 127.0.0.1 at its HTTP port with the tests' credentials, then the children.
std::string DeviceElement(std::uint16_t http_port, const std::string& children = "");
// The host's configuration of channel 0's second stream.
std::string SecondStreamContext();
// A command that opens (start) or ends a host stream request of channel 0's first stream.
std::string StreamRequest(bool start);
// A command that drives output 0 (on) or releases it.
std::string OutputRequest(bool on);

// --- What the host received ---

struct HostFrame {
  HostRecord record;  // as handed over; record.data is where the frame lay in the plug-in's memory
  std::string bytes;
};

// The video or audio records (kind) of one address, in order.
std::vector<HostFrame> Frames(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address);
// Counted by the host as they come, without copying them.
std::size_t FrameCount(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address);
bool WaitForFrames(RunningPlugin& plugin, std::uint64_t kind, std::uint32_t address, std::size_t count,
                   std::chrono::milliseconds limit);
// Waits for `more` records of the address beyond those it has now and returns the last.
std::optional<HostFrame> AwaitNextFrames(RunningPlugin& plugin, std::uint32_t address, std::size_t more,
                                         std::chrono::milliseconds limit);

// The event documents' leaves that hold `part`, one line each, as "Video/Input(Number=0,Motion=1,Context=0)":
// the path below the Device (or Analytics) element with each element's attributes in document order, Time
// and Milliseconds left out; from document `from` on.
std::vector<std::string> EventsWith(const RunningPlugin& plugin, std::string_view part, std::size_t from = 0);

// What the host received for one stream of channel 0, in order: "video" for each of its video records and
// the event lines of its events (those of a later stream are under Context(Number=s)), as EventsWith writes
// them; audio is left out.
std::vector<std::string> HostTrail(RunningPlugin& plugin, int stream = 0);

// The plug-in's log from line `from` on, one line each, and its events, for a failure message.
std::string Context(const RunningPlugin& plugin, std::size_t from_log = 0);

// --- Judges ---

// Empty when the video records are the clip's pictures, from its first on and round its loop: one record a
// picture, of the picture's frame type and the codec's format word, whole (a JPEG from SOI to EOI, an H.264
// key frame led by its parameter sets behind 00 00 00 01), and decoded by FFmpeg, written one after another,
// to exactly the pictures FFmpeg decodes from the clip. Else the first fault found.
std::string JudgeVideo(const VideoCodec& codec, const std::vector<HostFrame>& frames);
// Empty when the audio records hold, one after another, the mu-law clip from its start and round its loop.
std::string JudgeAudio(const std::vector<HostFrame>& frames);

// --- The fixture ---

// A test's camera and plug-in, in a fresh working directory.
class LegacyCameraTest : public ::testing::Test {
 protected:
  struct Setup {
    std::string model;
    std::uint16_t rtsp_port = 0;  // 0: any
    // Set on the camera before the plug-in reads it.
    std::vector<std::pair<std::string, std::string>> parameters;
    std::string children;          // of the Device element
    Clip h264_clip = Clip::kH264;  // what the camera streams as H.264
  };

  // Starts the camera and the plug-in and configures device 1 with the camera; with an address, waits for
  // the first video record of that stream. Fails the test when any of that does not happen.
  void Start(const Setup& setup, std::optional<std::uint32_t> await_video);
  void TearDown() override;

  std::string Context(std::size_t from_log = 0) const { return legacy_e2e::Context(*plugin_, from_log); }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<RunningPlugin> plugin_;
};

}  // namespace corvane::test::legacy_e2e

#endif  // CORVANE_TESTS_END_TO_END_LEGACY_LEGACY_SYSTEM_H_
