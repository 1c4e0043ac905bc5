// The events that ride on an older camera's frames, through the real library, for every stream class: the
// camera's frame header carries its motion windows, digital inputs, PIR sensor and video loss, and the host
// receives them as event documents and as flags of the video records; the host's own stream and output
// requests reach the records' flags and the camera's outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "end_to_end/legacy/legacy_system.h"

namespace corvane::test::legacy_e2e {
namespace {

constexpr std::chrono::milliseconds kEventLimit{10000};
// Frames that the camera sends after a change of its events, by which the change must have been reported.
constexpr std::size_t kFramesAfterChange = 3;

// Flag bits of a video record.
constexpr std::uint8_t kMotionFlag = 0x80;
constexpr std::uint8_t kStreamRequestedFlag = 0x40;

constexpr char kMotionOn[] = "Video/Input(Number=0,Motion=1,Context=0)";
constexpr char kMotionOff[] = "Video/Input(Number=0,Motion=0,Context=0)";
constexpr char kRuleOn[] = "Analytics(ID=1638400)/Device(Number=1)/Input(Number=0)/Rule(ID=0,Alarm=1)";
constexpr char kRuleOff[] = "Analytics(ID=1638400)/Device(Number=1)/Input(Number=0)/Rule(ID=0,Alarm=0)";
constexpr char kOutputOn[] = "Trigger/Output(Number=0,Alarm=1)";
constexpr char kOutputOff[] = "Trigger/Output(Number=0,Alarm=0)";

struct StreamClass {
  const char* name;
  const char* model;
  std::uint16_t rtsp_port;
  std::vector<std::pair<std::string, std::string>> parameters;
  bool second_input;  // the camera has input 1, which the PIR sensor then does not stand in for
  const char* output_on;
  const char* output_off;
};

// Every camera reports a PIR sensor.
const StreamClass kClasses[] = {
    {"VcmTunnelMpeg4",
     "legacy_dotted",
     0,
     {{"capability_npir", "1"}},
     true,
     "GET /cgi-bin/setdo.cgi?do1=H",
     "GET /cgi-bin/setdo.cgi?do1=L"},
    {"HttpMjpeg",
     "legacy_global",
     0,
     {{"capability_npir", "1"}, {"videoin_c0_s0_codectype", "mjpeg"}},
     false,
     "GET /cgi-bin/dido/setdo.cgi?do0=1",
     "GET /cgi-bin/dido/setdo.cgi?do0=0"},
    {"RtspMpeg4",
     "legacy_dotted_small",
     kDottedRtspPort,
     {{"capability_npir", "1"}},
     false,
     "GET /cgi-bin/setdo.cgi?do1=H",
     "GET /cgi-bin/setdo.cgi?do1=L"},
    {"RtspH264",
     "legacy_channel",
     0,
     {{"capability_npir", "1"}},
     false,
     "GET /cgi-bin/dido/setdo.cgi?do0=1",
     "GET /cgi-bin/dido/setdo.cgi?do0=0"},
};

void PrintTo(const StreamClass& stream_class, std::ostream* out) { *out << stream_class.name; }

class OlderEvents : public LegacyCameraTest, public ::testing::WithParamInterface<StreamClass> {
 protected:
  std::vector<std::string> With(std::string_view part) const { return EventsWith(*plugin_, part); }

  // Waits until the event lines with `part` are `count` at least.
  bool AwaitEvents(std::string_view part, std::size_t count) const {
    return plugin_->host().WaitUntil([&] { return With(part).size() >= count; }, kEventLimit);
  }

  // The flags of the last record after a few more have come; -1 when they did not come.
  int FlagsAfterChange() {
    const std::optional<HostFrame> frame = AwaitNextFrames(*plugin_, VideoAddress(), kFramesAfterChange, kEventLimit);
    return frame ? frame->record.flags : -1;
  }
  // Lets the camera send a few frames with its events as they are now.
  bool FramesAfterChange() { return FlagsAfterChange() >= 0; }
};

TEST_P(OlderEvents, ReachTheHost) {
  const StreamClass& stream_class = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      Start({.model = stream_class.model, .rtsp_port = stream_class.rtsp_port, .parameters = stream_class.parameters},
            VideoAddress()));

  // The first key frame reports the sensor's state too.
  ASSERT_TRUE(AwaitEvents("Motion=", 1)) << Context();
  EXPECT_EQ(With("Rule("), std::vector<std::string>{kRuleOff}) << Context();
  EXPECT_EQ(FlagsAfterChange(), 0) << "no motion yet";

  // Motion: one event for each edge, and the motion flag on the pictures in between.
  camera_->SetMotion(1, true);
  ASSERT_TRUE(AwaitEvents("Motion=", 2)) << Context();
  EXPECT_EQ(FlagsAfterChange(), kMotionFlag);
  camera_->SetMotion(1, false);
  ASSERT_TRUE(AwaitEvents("Motion=", 3)) << Context();
  EXPECT_EQ(FlagsAfterChange(), 0);
  EXPECT_EQ(With("Motion="), (std::vector<std::string>{kMotionOff, kMotionOn, kMotionOff})) << Context();

  // The digital input.
  camera_->SetInput(0, true);
  ASSERT_TRUE(AwaitEvents("Trigger/Input(Number=0", 2)) << Context();
  camera_->SetInput(0, false);
  ASSERT_TRUE(AwaitEvents("Trigger/Input(Number=0", 3)) << Context();
  EXPECT_EQ(With("Trigger/Input(Number=0"),
            (std::vector<std::string>{"Trigger/Input(Number=0,Alarm=0)", "Trigger/Input(Number=0,Alarm=1)",
                                      "Trigger/Input(Number=0,Alarm=0)"}))
      << Context();

  // The PIR sensor as the camera's event item; and input 1's level, which stands in for it on a camera
  // without an input 1.
  camera_->SetPir(true);
  ASSERT_TRUE(AwaitEvents("Rule(", 2)) << Context();
  camera_->SetPir(false);
  ASSERT_TRUE(AwaitEvents("Rule(", 3)) << Context();
  camera_->SetInput(1, true);
  ASSERT_TRUE(FramesAfterChange());
  camera_->SetInput(1, false);
  ASSERT_TRUE(FramesAfterChange());
  if (stream_class.second_input) {
    ASSERT_TRUE(AwaitEvents("Trigger/Input(Number=1", 3)) << Context();
    EXPECT_EQ(With("Rule("), (std::vector<std::string>{kRuleOff, kRuleOn, kRuleOff})) << Context();
  } else {
    ASSERT_TRUE(AwaitEvents("Rule(", 5)) << Context();
    EXPECT_EQ(With("Rule("), (std::vector<std::string>{kRuleOff, kRuleOn, kRuleOff, kRuleOn, kRuleOff})) << Context();
    EXPECT_TRUE(With("Trigger/Input(Number=1").empty()) << Context();
  }

  // Video loss: a camera of one channel reports only its end.
  camera_->SetVideoLoss(true);
  ASSERT_TRUE(FramesAfterChange());
  camera_->SetVideoLoss(false);
  ASSERT_TRUE(AwaitEvents("Loss=", 1)) << Context();
  EXPECT_EQ(With("Loss="), std::vector<std::string>{"Video/Input(Number=0,Loss=0)"}) << Context();

  // A host stream request marks the pictures until it ends.
  ASSERT_TRUE(plugin_->Command(StreamRequest(true)));
  EXPECT_EQ(FlagsAfterChange(), kStreamRequestedFlag);
  ASSERT_TRUE(plugin_->Command(StreamRequest(false)));
  EXPECT_TRUE(plugin_->host().WaitUntil(
      [&] {
        const std::vector<HostFrame> frames = Frames(*plugin_, kHostRecordVideo, VideoAddress());
        return !frames.empty() && frames.back().record.flags == 0;
      },
      kEventLimit))
      << "the stream request did not end";

  // The host drives the output and releases it: the camera is told, and the host hears of both.
  const std::size_t mark = camera_->RequestCount();
  ASSERT_TRUE(plugin_->Command(OutputRequest(true)));
  ASSERT_TRUE(AwaitEvents("Trigger/Output", 2)) << Context();
  EXPECT_TRUE(AwaitRequest(*camera_, mark, stream_class.output_on, kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  ASSERT_TRUE(plugin_->Command(OutputRequest(false)));
  ASSERT_TRUE(AwaitEvents("Trigger/Output", 3)) << Context();
  EXPECT_TRUE(AwaitRequest(*camera_, mark, stream_class.output_off, kEventLimit))
      << Listing(RequestLines(*camera_, mark));
  EXPECT_EQ(With("Trigger/Output"), (std::vector<std::string>{kOutputOff, kOutputOn, kOutputOff})) << Context();

  EXPECT_EQ(With("Connected=").size(), 1u) << "the connection state changed" << Context();
}

INSTANTIATE_TEST_SUITE_P(StreamClasses, OlderEvents, ::testing::ValuesIn(kClasses),
                         [](const ::testing::TestParamInfo<StreamClass>& info) { return info.param.name; });

}  // namespace
}  // namespace corvane::test::legacy_e2e
