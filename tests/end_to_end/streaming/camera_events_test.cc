// The camera's events through the real library: the simulated camera streams its clip over its own RTSP
// service with its events in the header extension of every picture (GStreamer's server carries none), and
// the host receives motion, digital inputs and outputs, the PIR sensor, video loss and the connection state
// as event documents, and the host's own requests as flags of the video records and camera requests.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/host_judges.h"
#include "end_to_end/streaming/streaming_system.h"

namespace corvane::test::streaming {
namespace {

constexpr std::chrono::milliseconds kEventLimit{10000};
// Frames that the camera sends after a change of its events, by which the change must have been reported.
constexpr std::size_t kFramesAfterChange = 3;

constexpr char kConnected[] = "Device(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=1,Status=0)";
constexpr char kMotionOn[] = "Device(Number=1)/Video/Input(Number=0,Motion=1,Context=0)";
constexpr char kMotionOff[] = "Device(Number=1)/Video/Input(Number=0,Motion=0,Context=0)";
constexpr char kRuleOn[] = "Analytics(ID=1638400)/Device(Number=1)/Input(Number=0)/Rule(ID=0,Alarm=1)";
constexpr char kRuleOff[] = "Analytics(ID=1638400)/Device(Number=1)/Input(Number=0)/Rule(ID=0,Alarm=0)";

// Flag bits of a video record.
constexpr std::uint8_t kMotionFlag = 0x80;
constexpr std::uint8_t kStreamRequestedFlag = 0x40;

std::string Now() { return std::to_string(std::time(nullptr)); }

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text.empty() ? " (none)" : text;
}

class CameraEvents : public ::testing::Test {
 protected:
  // Starts the camera streaming the long clip (with audio), and the plug-in; configures the device with the
  // children given and waits for video on every stream named.
  void Start(const std::string& model, const std::string& children, const std::vector<std::uint32_t>& streams,
             const std::function<void(camera_sim::SimulatedCamera&)>& prepare = {}) {
    std::string error;
    const std::filesystem::path video = e2e::MakeClip(ClipKind::kH264Long, error);
    const std::filesystem::path audio = e2e::MakeClip(ClipKind::kPcmu, error);
    ASSERT_FALSE(video.empty() || audio.empty()) << error;
    camera_ = StartStreamingCamera(model, video.string(), audio.string());
    ASSERT_TRUE(camera_);
    if (prepare) prepare(*camera_);
    plugin_ = std::make_unique<StreamingPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
    ASSERT_TRUE(plugin_->Configure(ConfigDocument(DeviceElement(camera_->http_port(), "", children))));
    for (const std::uint32_t address : streams) {
      ASSERT_TRUE(plugin_->WaitForFrames(kHostRecordVideo, address, kFramesAfterChange, kPatience))
          << "no video of stream " << std::hex << address << "; the plug-in logged:" << plugin_->LogText();
    }
  }

  void TearDown() override {
    if (plugin_) plugin_->Stop();
  }

  std::vector<std::string> EventsWith(std::string_view part) const {
    return EventLinesContaining(plugin_->Events(), part);
  }

  // Waits until the event lines with `part` are `count` at least.
  bool AwaitEvents(std::string_view part, std::size_t count) const {
    return plugin_->WaitUntil([&] { return EventsWith(part).size() >= count; }, kEventLimit);
  }

  // Waits for `frames` more video records of the stream and returns the last.
  HostFrame AwaitFrames(std::uint32_t address, std::size_t frames = kFramesAfterChange) const {
    const std::size_t target = plugin_->FrameCount(kHostRecordVideo, address) + frames;
    EXPECT_TRUE(plugin_->WaitForFrames(kHostRecordVideo, address, target, kEventLimit));
    const std::vector<HostFrame> all = plugin_->Frames(kHostRecordVideo, address);
    return all.empty() ? HostFrame{} : all.back();
  }

  std::string Context() const {
    return "\nevents:" + Lines(EventLinesContaining(plugin_->Events(), "")) +
           "\nthe plug-in logged:" + plugin_->LogText();
  }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<StreamingPlugin> plugin_;
};

// One stream of a single-channel camera with a PIR sensor and neither a second input nor a second output.
TEST_F(CameraEvents, OfOneStreamReachTheHost) {
  ASSERT_NO_FATAL_FAILURE(Start("current", "", {VideoAddress(0)}, [](camera_sim::SimulatedCamera& camera) {
    EXPECT_TRUE(camera.SetParameter("capability_npir", "1"));
  }));
  const std::uint32_t video = VideoAddress(0);

  // Connected, and every output reported idle, with the first picture.
  ASSERT_TRUE(AwaitEvents("Trigger/Output", 1)) << Context();
  EXPECT_EQ(EventsWith("Trigger/Output"), std::vector<std::string>{"Device(Number=1)/Trigger/Output(Number=0,Alarm=0)"})
      << Context();
  const std::vector<std::string> connection = EventsWith("Connected=");
  EXPECT_FALSE(connection.empty()) << Context();
  for (const std::string& line : connection) EXPECT_EQ(line, kConnected) << Context();
  EXPECT_EQ(AwaitFrames(video).record.flags, 0) << "no motion yet";

  // Motion: one event for each edge, and the motion flag on the pictures in between.
  camera_->SetMotion(0, true);
  ASSERT_TRUE(AwaitEvents("Motion=", 1)) << Context();
  EXPECT_EQ(AwaitFrames(video).record.flags, kMotionFlag);
  camera_->SetMotion(0, false);
  ASSERT_TRUE(AwaitEvents("Motion=", 2)) << Context();
  EXPECT_EQ(AwaitFrames(video).record.flags, 0);
  EXPECT_EQ(EventsWith("Motion="), (std::vector<std::string>{kMotionOn, kMotionOff})) << Context();

  // The digital input.
  camera_->SetInput(0, true);
  ASSERT_TRUE(AwaitEvents("Trigger/Input", 1)) << Context();
  camera_->SetInput(0, false);
  ASSERT_TRUE(AwaitEvents("Trigger/Input", 2)) << Context();
  EXPECT_EQ(EventsWith("Trigger/Input"), (std::vector<std::string>{"Device(Number=1)/Trigger/Input(Number=0,Alarm=1)",
                                                                   "Device(Number=1)/Trigger/Input(Number=0,Alarm=0)"}))
      << Context();

  // The PIR sensor, as the camera's event item and, with no input 1, as input 1's level.
  camera_->SetPir(true);
  ASSERT_TRUE(AwaitEvents("Rule(", 1)) << Context();
  camera_->SetPir(false);
  ASSERT_TRUE(AwaitEvents("Rule(", 2)) << Context();
  camera_->SetInput(1, true);
  ASSERT_TRUE(AwaitEvents("Rule(", 3)) << Context();
  camera_->SetInput(1, false);
  ASSERT_TRUE(AwaitEvents("Rule(", 4)) << Context();
  EXPECT_EQ(EventsWith("Rule("), (std::vector<std::string>{kRuleOn, kRuleOff, kRuleOn, kRuleOff})) << Context();
  EXPECT_EQ(EventsWith("Trigger/Input").size(), 2u) << "input 1 is not present" << Context();

  // The host switches the output on and, from now, off: the camera is told, and the host hears of both.
  const std::size_t mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Command(CommandDocument("<Device Number=\"1\"><Trigger><Output Number=\"0\" Time=\"" + Now() +
                                               "\" Milliseconds=\"0\" Action=\"3\" Alarm=\"1\"/></Trigger></Device>")));
  ASSERT_TRUE(AwaitEvents("Trigger/Output", 2)) << Context();
  EXPECT_TRUE(AwaitRequest(*camera_, mark, "GET /cgi-bin/dido/setdo.cgi?do0=1", kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  ASSERT_TRUE(plugin_->Command(CommandDocument("<Device Number=\"1\"><Trigger><Output Number=\"0\" Time=\"" + Now() +
                                               "\" Milliseconds=\"0\" Action=\"3\" Alarm=\"0\"/></Trigger></Device>")));
  ASSERT_TRUE(AwaitEvents("Trigger/Output", 3)) << Context();
  EXPECT_TRUE(AwaitRequest(*camera_, mark, "GET /cgi-bin/dido/setdo.cgi?do0=0", kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  EXPECT_EQ(EventsWith("Trigger/Output"),
            (std::vector<std::string>{"Device(Number=1)/Trigger/Output(Number=0,Alarm=0)",
                                      "Device(Number=1)/Trigger/Output(Number=0,Alarm=1)",
                                      "Device(Number=1)/Trigger/Output(Number=0,Alarm=0)"}))
      << Context();
  EXPECT_EQ(camera_->Output(0), false);

  // A host stream request marks the pictures until it ends.
  ASSERT_TRUE(plugin_->Command(CommandDocument("<Device Number=\"1\"><Video><Input Number=\"0\" Time=\"" + Now() +
                                               "\" Milliseconds=\"0\" Action=\"4\" Record=\"1\"/></Video></Device>")));
  EXPECT_EQ(AwaitFrames(video).record.flags, kStreamRequestedFlag);
  ASSERT_TRUE(plugin_->Command(CommandDocument("<Device Number=\"1\"><Video><Input Number=\"0\" Time=\"" + Now() +
                                               "\" Milliseconds=\"0\" Action=\"4\" Record=\"0\"/></Video></Device>")));
  EXPECT_TRUE(plugin_->WaitUntil(
      [&] {
        const std::vector<HostFrame> frames = plugin_->Frames(kHostRecordVideo, video);
        return !frames.empty() && frames.back().record.flags == 0;
      },
      kEventLimit))
      << "the stream request did not end";
  EXPECT_EQ(EventsWith("Connected=").size(), connection.size()) << "the connection state changed" << Context();
}

// Two streams of channel 0 report the same events: the host hears one change per edge of their combined
// state, for each stream; only the first stream carries the camera's audio.
TEST_F(CameraEvents, OfTwoStreamsOfAChannelComeOncePerEdge) {
  ASSERT_NO_FATAL_FAILURE(Start("current", ContextElements({1}), {VideoAddress(0), VideoAddress(0, 1)}));
  const std::string motion_of_second = "Device(Number=1)/Context(Number=1)/Video/Input(Number=0,Motion=";

  for (const bool on : {true, false}) {
    camera_->SetMotion(0, on);
    camera_->SetInput(0, on);
    AwaitFrames(VideoAddress(0));
    AwaitFrames(VideoAddress(0, 1));
  }
  ASSERT_TRUE(AwaitEvents("Motion=0", 2)) << Context();
  EXPECT_EQ(EventsWith("Context=0"), (std::vector<std::string>{kMotionOn, kMotionOff})) << Context();
  EXPECT_EQ(EventsWith(motion_of_second), (std::vector<std::string>{motion_of_second + "1)", motion_of_second + "0)"}))
      << Context();
  EXPECT_EQ(EventsWith("Trigger/Input"), (std::vector<std::string>{"Device(Number=1)/Trigger/Input(Number=0,Alarm=1)",
                                                                   "Device(Number=1)/Trigger/Input(Number=0,Alarm=0)"}))
      << Context();
  EXPECT_FALSE(
      EventsWith("Device(Number=1)/Context(Number=1)/Codec/Encoder(Number=0)/Channel(Number=0,Connected=1").empty())
      << Context();
  EXPECT_FALSE(EventsWith(kConnected).empty()) << Context();
  EXPECT_EQ(plugin_->Addresses(kHostRecordAudio), std::vector<std::uint32_t>{AudioAddress(0)}) << Context();
}

// A four-channel video server: each channel's events stay with its input, and video loss, which a camera
// of one channel never reports, comes and goes.
TEST_F(CameraEvents, OfAMultiChannelServerStayWithTheirChannel) {
  ASSERT_NO_FATAL_FAILURE(Start("server", "", {VideoAddress(0), VideoAddress(1), VideoAddress(2), VideoAddress(3)}));

  camera_->SetVideoLoss(true, 2);
  ASSERT_TRUE(AwaitEvents("Loss=", 1)) << Context();
  camera_->SetVideoLoss(false, 2);
  ASSERT_TRUE(AwaitEvents("Loss=", 2)) << Context();
  EXPECT_EQ(EventsWith("Loss="), (std::vector<std::string>{"Device(Number=1)/Video/Input(Number=2,Loss=1)",
                                                           "Device(Number=1)/Video/Input(Number=2,Loss=0)"}))
      << Context();

  camera_->SetMotion(0, true, 1);
  ASSERT_TRUE(AwaitEvents("Motion=", 1)) << Context();
  camera_->SetMotion(0, false, 1);
  ASSERT_TRUE(AwaitEvents("Motion=", 2)) << Context();
  for (const std::uint32_t channel : {0u, 1u, 2u, 3u}) AwaitFrames(VideoAddress(static_cast<int>(channel)), 1);
  EXPECT_EQ(EventsWith("Motion="),
            (std::vector<std::string>{"Device(Number=1)/Video/Input(Number=1,Motion=1,Context=0)",
                                      "Device(Number=1)/Video/Input(Number=1,Motion=0,Context=0)"}))
      << Context();

  // The digital inputs come with channel 0's pictures.
  camera_->SetInput(2, true);
  ASSERT_TRUE(AwaitEvents("Trigger/Input", 1)) << Context();
  EXPECT_EQ(EventsWith("Trigger/Input"), std::vector<std::string>{"Device(Number=1)/Trigger/Input(Number=2,Alarm=1)"})
      << Context();

  for (const int channel : {0, 1, 2, 3}) {
    const std::string connected =
        "Device(Number=1)/Codec/Encoder(Number=0)/Channel(Number=" + std::to_string(channel) + ",Connected=1,Status=0)";
    EXPECT_FALSE(EventsWith(connected).empty()) << "channel " << channel << Context();
  }
}

// A host command moves a pan/tilt/zoom dome while it streams.
TEST_F(CameraEvents, HostCommandMovesAStreamingDome) {
  ASSERT_NO_FATAL_FAILURE(Start("dome", "", {VideoAddress(0)}));
  const std::size_t mark = camera_->RequestCount();
  // Pan right at host speed 5, which the dome's joystick scale makes 9; then stop.
  ASSERT_TRUE(plugin_->Command(
      CommandDocument("<Device Number=\"1\"><Video><Input Number=\"0\" Opcode=\"34\" Parm=\"4\"/></Video></Device>")));
  EXPECT_TRUE(
      AwaitRequest(*camera_, mark, "GET /cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&vx=9&vy=0&vs=9", kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  EXPECT_EQ(camera_->Ptz(0).pan_speed, 9);
  ASSERT_TRUE(plugin_->Command(
      CommandDocument("<Device Number=\"1\"><Video><Input Number=\"0\" Opcode=\"32\" Parm=\"0\"/></Video></Device>")));
  EXPECT_TRUE(
      AwaitRequest(*camera_, mark, "GET /cgi-bin/viewer/camctrl.cgi?channel=0&camid=1&vx=0&vy=0&vs=0", kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  EXPECT_EQ(camera_->Ptz(0).pan_speed, 0);
  AwaitFrames(VideoAddress(0));
}

}  // namespace
}  // namespace corvane::test::streaming
