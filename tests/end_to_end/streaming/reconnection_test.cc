// A camera that stops streaming is recorded again on the input's schedule: a session that has had no video
// for 10 s is dropped ("RTSP Connection timeout detected"), the host hears that the channel is no longer
// connected, and because the session had delivered video the next one is opened at once; a camera that
// still does not answer is tried again each time an attempt has had no video for 10 s. And a session that
// lives longer than the camera's session time-out stays alive on the driver's keep-alives. The plug-in runs
// on the real clock, so these tests last as long as the time-outs they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/media_clips.h"

namespace corvane::test::streaming {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kTimeout[] = "IP9000 1: RTSP Connection timeout detected. Attempting to reconnect";
constexpr char kOpening[] = "Opening IP9000 1. Uri path: rtsp://127.0.0.1:";
constexpr char kDisconnected[] = "Device(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=0,Status=1)";
constexpr char kConnected[] = "Device(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)";
// The input's rule: this long without video ends a session.
constexpr milliseconds kNoVideo{10000};
// What the loop's pace and a loaded machine may add to a time-out, or to an immediate step.
constexpr milliseconds kSlack{1500};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

class Reconnection : public ::testing::Test {
 protected:
  void Start(std::chrono::milliseconds session_timeout = std::chrono::seconds(60)) {
    std::string error;
    const std::filesystem::path video = e2e::MakeClip(e2e::ClipKind::kH264Long, error);
    ASSERT_FALSE(video.empty()) << error;
    camera_ = StartStreamingCamera("current", video.string(), "", session_timeout);
    ASSERT_TRUE(camera_);
    plugin_ = std::make_unique<StreamingPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
    start_ = Clock::now();
    ASSERT_TRUE(plugin_->Configure(ConfigDocument(DeviceElement(camera_->http_port(), ""))));
    ASSERT_TRUE(plugin_->WaitForFrames(kHostRecordVideo, VideoAddress(0), 10, kPatience)) << plugin_->LogText();
  }

  void TearDown() override {
    if (plugin_) plugin_->Stop();
  }

  std::vector<HostFrame> Video() const { return plugin_->Frames(kHostRecordVideo, VideoAddress(0)); }

  // When the first log line from position `from` on that contains `part` came.
  std::optional<Clock::time_point> LogTime(std::string_view part, std::size_t from = 0) const {
    const std::vector<TimedText> logs = plugin_->TimedLogs();
    for (std::size_t i = from; i < logs.size(); ++i)
      if (logs[i].text.find(part) != std::string::npos) return logs[i].received;
    return std::nullopt;
  }

  // The connection events (Connected=...) of channel 0, as event lines, in order.
  std::vector<std::string> ConnectionEvents() const {
    std::vector<std::string> lines;
    for (std::string& line : EventLinesContaining(plugin_->Events(), "/Channel(Number=0,Connected="))
      lines.push_back(std::move(line));
    return lines;
  }

  // The host's view over time, for a failure message: each log line, event and gap in the video.
  std::string Timeline() const {
    std::vector<std::pair<Clock::time_point, std::string>> entries;
    for (const TimedText& log : plugin_->TimedLogs()) entries.emplace_back(log.received, "log   " + log.text);
    for (const TimedText& event : plugin_->TimedEvents())
      for (const std::string& line : EventLines(event.text)) entries.emplace_back(event.received, "event " + line);
    const std::vector<HostFrame> video = Video();
    for (std::size_t i = 0; i < video.size(); ++i) {
      const bool gap = i > 0 && video[i].received - video[i - 1].received > milliseconds(500);
      if (i == 0 || gap || i + 1 == video.size() || video[i].record.frame_type == 1) {
        entries.emplace_back(video[i].received, "video frame " + std::to_string(i) + " of type " +
                                                    std::to_string(video[i].record.frame_type) +
                                                    (gap ? " after a gap" : ""));
      }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [time, line] : entries) {
      char stamp[16];
      std::snprintf(stamp, sizeof stamp, "%8.3f ", Seconds(time - start_));
      text += "\n  " + std::string(stamp) + line;
    }
    return text;
  }

  // The first frame that came after `time`, as its position in Video(); npos when none came.
  std::size_t FirstFrameAfter(Clock::time_point time) const {
    const std::vector<HostFrame> video = Video();
    for (std::size_t i = 0; i < video.size(); ++i)
      if (video[i].received > time) return i;
    return std::string::npos;
  }

  bool AwaitFrameAfter(Clock::time_point time, milliseconds limit) const {
    return plugin_->WaitUntil([&] { return FirstFrameAfter(time) != std::string::npos; }, limit);
  }

  // When each new session was opened after `time`.
  std::vector<Clock::time_point> Openings(Clock::time_point time) const {
    std::vector<Clock::time_point> times;
    for (const TimedText& log : plugin_->TimedLogs())
      if (log.received > time && log.text.starts_with(kOpening)) times.push_back(log.received);
    return times;
  }

  // After the camera's fault at `fault`, the video comes back on the input's schedule: the session with no
  // video for 10 s is dropped, the host hears that the channel is disconnected, and a new session is opened
  // at once; each attempt that brings no video is followed 10 s later by the next, `attempts` in all. The
  // video resumes with a key frame, and the channel is connected again.
  void ExpectRecordedAgain(Clock::time_point fault, std::size_t attempts) {
    const milliseconds limit = kNoVideo * static_cast<int>(attempts + 1) + 4 * kSlack;
    const Clock::time_point after = fault + milliseconds(200);  // frames already on their way may still come
    ASSERT_TRUE(AwaitFrameAfter(after, limit)) << Timeline();
    const std::vector<HostFrame> video = Video();
    const std::size_t resumed = FirstFrameAfter(after);
    ASSERT_GT(resumed, 0u);
    const Clock::time_point last = video[resumed - 1].received;
    const std::optional<Clock::time_point> timeout = LogTime(kTimeout);
    ASSERT_TRUE(timeout) << Timeline();
    EXPECT_GE(*timeout - last, kNoVideo) << Timeline();
    EXPECT_LE(*timeout - last, kNoVideo + kSlack) << Timeline();

    const std::vector<Clock::time_point> openings = Openings(fault);
    ASSERT_EQ(openings.size(), attempts) << Timeline();
    EXPECT_GE(openings.front(), *timeout) << Timeline();
    EXPECT_LE(openings.front() - *timeout, kSlack) << "the first reconnection is immediate" << Timeline();
    for (std::size_t i = 1; i < openings.size(); ++i) {
      EXPECT_GE(openings[i] - openings[i - 1], kNoVideo) << Timeline();
      EXPECT_LE(openings[i] - openings[i - 1], kNoVideo + kSlack) << Timeline();
    }
    EXPECT_GE(video[resumed].received, openings.back()) << Timeline();
    EXPECT_EQ(video[resumed].record.frame_type, 1) << "the video resumes with a key frame" << Timeline();

    // Connected twice with the first picture (the input's state and the channel's), once disconnected, and
    // connected again.
    EXPECT_EQ(ConnectionEvents(), (std::vector<std::string>{kConnected, kConnected, kDisconnected, kConnected}))
        << Timeline();
    EXPECT_EQ(plugin_->LogsContaining("IP9000 1 not connected").size(), 1u) << Timeline();
  }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<StreamingPlugin> plugin_;
  Clock::time_point start_;
};

// The camera keeps the connection and sends nothing, and drops what it is asked meanwhile: the first new
// session waits in vain, and the next is opened when that one has had no video for 10 s, by which time the
// camera answers again.
TEST_F(Reconnection, StalledCameraIsRecordedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  camera_->StallRtsp(true);
  const Clock::time_point stalled = Clock::now();
  const std::size_t asked = camera_->RtspRequests().size();
  ASSERT_TRUE(plugin_->WaitForLog(kTimeout, kNoVideo + 2 * kSlack)) << Timeline();
  ASSERT_TRUE(camera_->WaitForRtspRequests(asked + 1, kSlack)) << Timeline();
  const camera_sim::ReceivedRequest dropped = camera_->RtspRequests()[asked];
  EXPECT_EQ(dropped.method, "OPTIONS");
  EXPECT_EQ(dropped.fault, "stall");
  camera_->StallRtsp(false);
  ExpectRecordedAgain(stalled, 2);
}

// The camera closes the connection in order: the plug-in hears of it, and still waits for the time-out.
TEST_F(Reconnection, ClosingCameraIsRecordedAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::size_t logged = plugin_->Logs().size();
  camera_->CloseRtspConnections();
  ExpectRecordedAgain(Clock::now(), 1);
  EXPECT_EQ(
      plugin_->LogsContaining("IP9000 1: [-104] StreamsockTransport: Connection closed by the camera.", logged).size(),
      1u)
      << Timeline();
}

// The camera resets every connection and refuses new ones for longer than the input's rule: the first new
// session is refused, and the next is tried when that one has had no video for 10 s.
TEST_F(Reconnection, RestartingCameraIsTriedAgainUntilItAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::size_t logged = plugin_->Logs().size();
  camera_->RestartRtsp(kNoVideo + 2 * kSlack);
  ExpectRecordedAgain(Clock::now(), 2);
  EXPECT_EQ(plugin_->LogsContaining("IP9000 1: [-111] StreamsockTransport: Connection refused.", logged).size(), 1u)
      << Timeline();
}

// The camera closes a connection on which no request came for its session time-out; the plug-in's
// keep-alives, at half the time-out, keep the session for three times as long, without a gap in the video.
TEST_F(Reconnection, SessionOutlivesItsTimeout) {
  constexpr std::chrono::seconds kSessionTimeout{3};
  ASSERT_NO_FATAL_FAILURE(Start(kSessionTimeout));
  const std::size_t frames = Video().size();
  const auto pictures = static_cast<std::size_t>(3 * kSessionTimeout.count() * e2e::kVideoFrameRate);
  ASSERT_TRUE(
      plugin_->WaitForFrames(kHostRecordVideo, VideoAddress(0), frames + pictures, 3 * kSessionTimeout + kNoVideo))
      << Timeline();

  const std::vector<HostFrame> video = Video();
  for (std::size_t i = 1; i < video.size(); ++i)
    EXPECT_LT(video[i].received - video[i - 1].received, milliseconds(1000)) << "a gap before frame " << i;
  std::size_t setups = 0;
  std::size_t keep_alives = 0;
  std::string requests;
  for (const camera_sim::ReceivedRequest& request : camera_->RtspRequests()) {
    requests += "\n  " + request.method + " " + request.target + " " + std::to_string(request.status);
    setups += request.method == "SETUP";
    if (request.method == "GET_PARAMETER" || request.method == "SET_PARAMETER") {
      ++keep_alives;
      EXPECT_EQ(request.status, 200) << requests;
    }
  }
  EXPECT_EQ(setups, 1u) << "one session" << requests;
  EXPECT_GE(keep_alives, 3u) << requests;
  EXPECT_TRUE(plugin_->LogsContaining("IP9000 1: [").size() == 1) << "only the buffer's size is reported" << Timeline();
  EXPECT_EQ(ConnectionEvents(), (std::vector<std::string>{kConnected, kConnected})) << Timeline();
}

}  // namespace
}  // namespace corvane::test::streaming
