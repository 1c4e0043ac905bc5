// What goes wrong with an older camera's stream, through the real library: a refused login, a wrong VCM reply,
// a closed socket and a corrupt stream each end the stream with its own log line, the host hears that a
// stream that had delivered frames is no longer connected, and the replacement stream, which waits one connect
// window (the tests' retry time, kSecondsPerConnect), records the clip again from its start.
//
// 30 s of silence is not played here: the plug-in's inactivity limit is fixed, not a setting, and a test of
// it would outlast this program's limit of about 30 s. The unit tests of the legacy input and the VCM stream,
// on a controlled clock, show the "Communication timeout" line and the replacement instead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "end_to_end/legacy/legacy_system.h"

namespace corvane::test::legacy_e2e {
namespace {

using camera_sim::Fault;
using camera_sim::SimulatedCamera;
using Clock = std::chrono::steady_clock;

// What the replacement must bring: enough of the clip to judge, and the connected state.
constexpr std::size_t kFramesAgain = 10;
// The connect window is counted in whole seconds of the wall clock, so it lasts at least one second less.
constexpr std::chrono::milliseconds kShortestWindow{(kSecondsPerConnect - 1) * 1000 - 50};

constexpr char kConnected[] = "Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)";
constexpr char kDisconnected[] = "Codec/Encoder(Number=0)/Channel(Number=0,Connected=0,Status=0)";

// The stream classes, as the faults below meet them.
struct Camera {
  const char* model;
  std::uint16_t rtsp_port;
  std::vector<std::pair<std::string, std::string>> parameters;
  const VideoCodec* codec;
};
const Camera kVcm = {"legacy_dotted", 0, {}, &kMpeg4};
const Camera kMjpeg = {"legacy_global", 0, {{"videoin_c0_s0_codectype", "mjpeg"}}, &kJpeg};
const Camera kRtspMpeg4 = {"legacy_dotted_small", kDottedRtspPort, {}, &kMpeg4};
const Camera kRtspH264 = {"legacy_channel", 0, {}, &kH264};

enum class When {
  kBeforeStreaming,  // the fault is set before the camera streams: the first attempt fails
  kWhileStreaming,   // the fault comes once the stream has delivered frames
};

struct FaultCase {
  const char* name;
  const Camera* camera;
  When when;
  std::function<void(SimulatedCamera&)> fault;
  // The line, or its start when `line_end` is given: the socket number between them is the plug-in's.
  const char* line;
  const char* line_end = nullptr;
  // Undoes the fault once its line was logged, for a fault that would hold for the replacement too.
  std::function<void(SimulatedCamera&)> lift = {};
};

void RefuseRtspLogin(SimulatedCamera& camera) { EXPECT_TRUE(camera.SetParameter("network_rtsp_authmode", "digest")); }
void AcceptRtspLogin(SimulatedCamera& camera) { EXPECT_TRUE(camera.SetParameter("network_rtsp_authmode", "basic")); }

const FaultCase kFaults[] = {
    {"RefusedLoginOverHttpMjpeg", &kMjpeg, When::kBeforeStreaming,
     [](SimulatedCamera& camera) { camera.AddFault(Fault::Refuse(401).On("video.mjpg").Times(1)); },
     "Input(IP7000 1): HTTP response failure (401 - Unauthorized)."},
    {"RefusedLoginOnTheVcmTunnel", &kVcm, When::kBeforeStreaming,
     [](SimulatedCamera& camera) { camera.AddFault(Fault::Refuse(401).On("control.cgi").Times(1)); },
     "Input(IP6000 1): Downward channel response failure (401 - Unauthorized)."},
    // The camera asks for another scheme than the Basic login the plug-in read from its setup.
    {"RefusedLoginOverRtsp", &kRtspH264, When::kBeforeStreaming, RefuseRtspLogin,
     "Input(IP8000 1): Describe response failed (retcode 401).", nullptr, AcceptRtspLogin},

    {"VcmReplyWithAnotherStatus", &kVcm, When::kBeforeStreaming,
     [](SimulatedCamera& camera) { camera.AddVcmFault({.reply = "SETUP_SYN_ACK", .status = 431}); },
     "Input(IP6000 1): failed VCM status code - <SETUP_SYN_ACK>, 431, unsupported video codec"},
    {"VcmReplyOfAnotherName", &kVcm, When::kBeforeStreaming,
     [](SimulatedCamera& camera) { camera.AddVcmFault({.reply = "MEDIA_CH_ACK", .name = "START_STREAM_ACK"}); },
     "Input(IP6000 1): got <START_STREAM_ACK>, expected <MEDIA_CH_ACK>"},
    {"VcmReplyWithoutSession", &kVcm, When::kBeforeStreaming,
     [](SimulatedCamera& camera) { camera.AddVcmFault({.reply = "SETUP_SYN_ACK", .without_session = true}); },
     "Input(IP6000 1): The camera failed to supply a session ID. Terminating."},

    {"ClosedVcmTunnel", &kVcm, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CloseHttpStreams(); },
     "Input(IP6000 1),stream: Receive failure (socket ID ", ", camera disconnection)."},
    {"ClosedHttpMjpeg", &kMjpeg, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CloseHttpStreams(); },
     "Input(IP7000 1): Receive failure (socket ID ", ", camera disconnection)."},
    {"ClosedRtspConnection", &kRtspH264, When::kWhileStreaming,
     [](SimulatedCamera& camera) { camera.CloseRtspConnections(); }, "Input(IP8000 1): Receive failure (socket ID ",
     ", camera disconnection)."},

    {"CorruptVcmTunnel", &kVcm, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CorruptStreams(); },
     "Input(IP6000 1): Stream error - received unexpected frame type XXXX"},
    // A JPEG's frame header is found by its codec tag.
    {"CorruptHttpMjpeg", &kMjpeg, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CorruptStreams(); },
     "Input(IP7000 1): Stream error - received media frame without data header"},
    {"CorruptRtspMpeg4", &kRtspMpeg4, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CorruptStreams(); },
     "Input(IP3000 1): Stream error - received unexpected frame type XXXX"},
    {"CorruptRtspH264", &kRtspH264, When::kWhileStreaming, [](SimulatedCamera& camera) { camera.CorruptStreams(); },
     "Input(IP8000 1): Stream error - received unexpected frame type XXXX"},
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

bool IsTheLine(const FaultCase& fault, const std::string& log) {
  if (fault.line_end == nullptr) return log == fault.line;
  const std::string start = fault.line;
  const std::string end = fault.line_end;
  if (log.size() <= start.size() + end.size() || !log.starts_with(start) || !log.ends_with(end)) return false;
  const std::string number = log.substr(start.size(), log.size() - start.size() - end.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

class OlderFaults : public LegacyCameraTest, public ::testing::WithParamInterface<FaultCase> {
 protected:
  std::size_t Lines(const FaultCase& fault) const {
    std::size_t count = 0;
    for (const std::string& log : plugin_->Logs()) count += IsTheLine(fault, log) ? 1 : 0;
    return count;
  }

  // The video records that came after the fault's line.
  std::vector<HostFrame> FramesAfterTheLine(const FaultCase& fault) {
    std::vector<HostFrame> frames;
    bool after = false;
    for (host::ReceivedRecord& received : plugin_->host().Records()) {
      if (received.record.kind == kHostRecordLog) after = after || IsTheLine(fault, received.data);
      if (after && received.record.kind == kHostRecordVideo && received.record.source == VideoAddress())
        frames.push_back({received.record, std::move(received.data)});
    }
    return frames;
  }

  // Waits until the new stream, which connects once the connect window has passed, has delivered its
  // frames; the stream delivers nothing in the window.
  void ExpectRecordedAgain(const FaultCase& fault, Clock::time_point line_seen) {
    ASSERT_TRUE(plugin_->host().WaitUntil([&] { return !FramesAfterTheLine(fault).empty(); }, kRetryPatience))
        << "not recorded again" << Context();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - line_seen);
    EXPECT_GE(waited.count(), kShortestWindow.count()) << "the new stream did not wait out the connect window";
    ASSERT_TRUE(plugin_->host().WaitUntil([&] { return FramesAfterTheLine(fault).size() >= kFramesAgain; }, kPatience))
        << Context();
    EXPECT_EQ(JudgeVideo(*fault.camera->codec, FramesAfterTheLine(fault)), "") << Context();
  }
};

TEST_P(OlderFaults, GiveTheirLineAndTheCameraIsRecordedAgain) {
  const FaultCase& fault = GetParam();
  const Camera& camera = *fault.camera;
  const Setup setup = {.model = camera.model, .rtsp_port = camera.rtsp_port, .parameters = camera.parameters};
  if (fault.when == When::kWhileStreaming) {
    ASSERT_NO_FATAL_FAILURE(Start(setup, VideoAddress()));
    ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, VideoAddress(), kFramesAgain, kPatience)) << Context();
    fault.fault(*camera_);
  } else {
    ASSERT_NO_FATAL_FAILURE(Start(setup, std::nullopt));
    // After the plug-in has read the camera's setup, which its stream follows some seconds later.
    ASSERT_TRUE(plugin_->host().WaitUntil(
        [&] { return !plugin_->LogsContaining(") Constructed using LegacyInputImpl.").empty(); }, kPatience))
        << Context();
    fault.fault(*camera_);
  }

  ASSERT_TRUE(plugin_->host().WaitUntil([&] { return Lines(fault) > 0; }, kPatience))
      << "no line " << fault.line << (fault.line_end != nullptr ? "..." : "") << Context();
  const Clock::time_point line_seen = Clock::now();
  if (fault.lift) fault.lift(*camera_);
  const std::vector<std::string> before = EventsWith(*plugin_, "Connected=");

  ASSERT_NO_FATAL_FAILURE(ExpectRecordedAgain(fault, line_seen));
  EXPECT_EQ(Lines(fault), 1u) << Context();
  const std::vector<std::string> once = {kConnected};
  const std::vector<std::string> again = {kConnected, kDisconnected, kConnected};
  EXPECT_TRUE(plugin_->host().WaitUntil(
      [&] { return EventsWith(*plugin_, "Connected=") == (fault.when == When::kWhileStreaming ? again : once); },
      kPatience))
      << "the connection state before the new stream:" << Listing(before) << Context();
}

INSTANTIATE_TEST_SUITE_P(Faults, OlderFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
}  // namespace corvane::test::legacy_e2e
