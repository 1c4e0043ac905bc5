// Frames and camera events to the host.
#include <gtest/gtest.h>

#include <cstring>

#include "rtsp/handlers/h265_packet_handler.h"
#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

constexpr std::uint32_t kInput1 = 1u << 25;
constexpr std::uint32_t kHighInputs = 1u << 9;
constexpr std::uint8_t kTagged = 0x08;

// Extension words whose bit block has one window (triggered or not) and the video-loss bit.
Bytes Words(bool motion, bool videoLoss) {
  Bytes words(8, 0);
  words[0] = motion ? 0xC0 : 0x80;
  if (videoLoss) words[6] = 0x10;
  return words;
}

Bytes Block(std::uint32_t flags, const Bytes& words, std::uint8_t flags2 = 0) {
  return EventBlock({FrameHeaderRecord(flags, flags2, words)});
}

bool Has(const std::vector<std::string>& events, const std::string& text) {
  for (const std::string& event : events)
    if (event.find(text) != std::string::npos) return true;
  return false;
}

using DeliveryTest = RtspInputTest;

TEST_F(DeliveryTest, HostFormatsByHandlerCode) {
  // H.265 (8) has no bit of its own: the handler's one constant.
  const std::uint32_t expected[] = {0,    0x1, 0x2,      0x4, 0x8, 0x10, 0x20, 0x40, ipcam::kH265HostFormatBits,
                                    0x80, 0,   0xFFFFFF, 0};
  for (std::uint32_t code = 0; code < std::size(expected); ++code)
    EXPECT_EQ(CRtspInputImpl::HostFormatOf(code), expected[code]) << code;
  EXPECT_EQ(CRtspInputImpl::HostFormatOf(0xFFFFFFFF), 0u);
}

TEST_F(DeliveryTest, FirstFrameConnectsAndReportsThePorts) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  input.dio.inputs[0].present = 1;
  input.dio.inputs[1].present = 1;
  input.dio.outputs[0].present = 1;
  input.dio.outputs[1].present = 1;
  input.dio.outputs[3].present = 1;  // not leading: not reported
  Extension(impl, Block(kInput1, Words(false, false)));
  host.Clear();

  DeliverVideo(impl, std::string("\0\0\0\1frame", 9));
  const std::vector<CapturedRecord> video = Video();
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].data, std::string("\0\0\0\1frame", 9));
  EXPECT_EQ(video[0].record.source, 0x190300u);
  EXPECT_EQ(video[0].record.format, 0x1000040u);
  EXPECT_EQ(video[0].record.seconds, static_cast<std::uint64_t>(kStartSeconds));
  EXPECT_EQ(video[0].record.milliseconds, 250);
  EXPECT_EQ(video[0].record.frame_type, 1);
  EXPECT_EQ(video[0].record.flags, 0);
  EXPECT_TRUE(impl.IsConnected());
  EXPECT_TRUE(Logged("receiving video"));

  const std::vector<std::string> events = Events();
  EXPECT_TRUE(Has(events, "<Trigger><Input Number=\"1\" Alarm=\"1\"")) << testing::PrintToString(events);
  EXPECT_TRUE(Has(events, "<Trigger><Output Number=\"0\" Alarm=\"0\""));
  EXPECT_TRUE(Has(events, "<Trigger><Output Number=\"1\" Alarm=\"0\""));
  EXPECT_FALSE(Has(events, "<Output Number=\"3\""));
  EXPECT_TRUE(Has(events, "Connected=\"1\""));

  // Later frames report changes only.
  host.Clear();
  DeliverVideo(impl, "next");
  EXPECT_TRUE(Events().empty()) << testing::PrintToString(Events());
  Extension(impl, Block(0, Words(false, false)));
  DeliverVideo(impl, "next");
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_TRUE(Has(Events(), "<Trigger><Input Number=\"1\" Alarm=\"0\"")) << Events()[0];
}

TEST_F(DeliveryTest, AudioRecordsCarryTheChannelPlus16) {
  CRtspInputImpl& impl = Make();
  std::memcpy(impl.audio_buffer().Reserve(4), "\x01\x02\x03\x04", 4);
  impl.OnAudioFrame(4, 9, timeval{kStartSeconds, 500'999});
  const std::vector<CapturedRecord> audio = host.Records(kHostRecordAudio);
  ASSERT_EQ(audio.size(), 1u);
  EXPECT_EQ(audio[0].record.source, 0x190310u);
  EXPECT_EQ(audio[0].record.format, 0x1000080u);
  EXPECT_EQ(audio[0].record.milliseconds, 500);
  EXPECT_EQ(audio[0].data, "\x01\x02\x03\x04");
  // Audio neither connects the input nor counts as data.
  EXPECT_FALSE(impl.IsConnected());
}

TEST_F(DeliveryTest, MotionGoesThroughTheEdgeDetectorAndMarksFrames) {
  CRtspInputImpl& impl = Make();
  DeliverVideo(impl, "first");
  host.Clear();

  Extension(impl, Block(0, Words(true, false)));
  EXPECT_EQ(impl.motion(), 1);
  DeliverVideo(impl, "moving");
  ASSERT_EQ(Video().size(), 1u);
  EXPECT_EQ(Video()[0].record.flags, 0x80);
  EXPECT_TRUE(Has(Events(), "Motion=\"1\"")) << testing::PrintToString(Events());

  host.Clear();
  DeliverVideo(impl, "still moving");
  EXPECT_FALSE(Has(Events(), "Motion="));
  Extension(impl, Block(0, Words(false, false)));
  DeliverVideo(impl, "still");
  EXPECT_EQ(Video().back().record.flags, 0);
  EXPECT_TRUE(Has(Events(), "Motion=\"0\""));
}

// The edge detector answers a motion edge through OnMotion, which only a connected input passes on: the first
// frame connects the input before its motion goes in, and still reports every port.
TEST_F(DeliveryTest, MotionAlreadyOnWhenTheSessionStartsReachesTheHost) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  input.dio.outputs[0].present = 1;
  Extension(impl, Block(0, Words(true, false)));
  host.Clear();

  DeliverVideo(impl, "first");
  EXPECT_TRUE(impl.IsConnected());
  EXPECT_EQ(impl.motion(), 1);
  ASSERT_EQ(Video().size(), 1u);
  EXPECT_EQ(Video()[0].record.flags, 0x80);
  const std::vector<std::string> events = Events();
  EXPECT_TRUE(Has(events, "Motion=\"1\"")) << testing::PrintToString(events);
  EXPECT_TRUE(Has(events, "<Trigger><Output Number=\"0\" Alarm=\"0\""));

  // The motion ends like any other.
  host.Clear();
  Extension(impl, Block(0, Words(false, false)));
  DeliverVideo(impl, "still");
  EXPECT_TRUE(Has(Events(), "Motion=\"0\"")) << testing::PrintToString(Events());
  EXPECT_EQ(impl.motion(), 0);
}

TEST_F(DeliveryTest, DigitalInputsOfTheFirstChannelFollowTheFlags) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  for (auto& port : input.dio.inputs) port.present = 1;
  input.dio.inputs[2].normallyClosed = 1;
  const auto states = [&input] {
    std::string text;
    for (std::uint32_t i = 0; i < 8; ++i) {
      std::uint8_t state = 0;
      input.dio.TakeInputState(i, &state);
      text += state != 0 ? '1' : '0';
    }
    return text;
  };
  // Inputs 0 and 4; input 2 reads inverted.
  Extension(impl, Block((1u << 24) | (1u << 5) | kHighInputs, Words(false, false)));
  EXPECT_EQ(states(), "10101000");
  // Without bit 9 inputs 4-7 read as level 0.
  Extension(impl, Block((1u << 24) | (1u << 5), Words(false, false)));
  EXPECT_EQ(states(), "10100000");

  // A second channel's block gives motion and video loss, but no digital inputs.
  CRtspInputImpl& second = Make(1, 0, CameraAnswer());
  Extension(second, Block(0, Words(true, true)));
  EXPECT_EQ(second.motion(), 1);
  EXPECT_EQ(second.video_loss(), 1);
  EXPECT_EQ(states(), "10100000");
}

TEST_F(DeliveryTest, PirSensorReportsAsTheAnalyticsRule) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  input.dio.pir = 1;
  DeliverVideo(impl, "first");
  host.Clear();

  // Without a digital input 1, its level is the PIR sensor.
  Extension(impl, Block(kInput1, Words(false, false)));
  EXPECT_EQ(impl.rule_state(), 1);
  DeliverVideo(impl, "frame");
  EXPECT_TRUE(Has(Events(), "<Rule ID=\"0\" Alarm=\"1\"")) << testing::PrintToString(Events());

  // With one, the PIR item of the extension words says.
  input.dio.inputs[1].present = 1;
  Extension(impl, Block(kInput1, {0x00, 0xE0, 0, 0}, kTagged));
  EXPECT_EQ(impl.rule_state(), 0);
  Extension(impl, Block(0, {0x00, 0xE1, 0, 0}, kTagged));
  EXPECT_EQ(impl.rule_state(), 1);
}

TEST_F(DeliveryTest, EventBlocksThatSayNothing) {
  CRtspInputImpl& impl = Make();
  const Bytes whole = FrameHeaderRecord(0, 0, Words(true, true));
  Bytes cut = Block(0, Words(true, true));
  cut.pop_back();
  Bytes short_words = FrameHeaderRecord(0, 0, Words(true, true));
  short_words[2 + 19] = 3;  // N announces more words than the record holds
  const struct Case {
    const char* name;
    Bytes block;
  } cases[] = {
      {"the header only", {0xAB, 0xAC, 0, 0}},
      {"shorter than the header", {0xAB}},
      {"zero bytes", {0xAB, 0xAC, 0, 1, 0, 0, 0, 0}},
      {"a frame header cut off by the end of the block", cut},
      {"a frame header shorter than its words", EventBlock({short_words})},
      {"a record of type 2", EventBlock({{2, 3, 1, 2, 3}})},
      {"a record of an unknown type", EventBlock({{3, 0x81, 1, 9}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Extension(impl, c.block), c.block.size()) << c.name;
    EXPECT_EQ(impl.motion(), -1) << c.name;
    EXPECT_EQ(impl.video_loss(), -1) << c.name;
  }
  EXPECT_TRUE(Logged("Unsupported or unrecognized Extension Type 3"));
  EXPECT_FALSE(Logged("Extension Type 2"));

  // Records after an unknown one are still read.
  Extension(impl, EventBlock({{3, 0}, whole}));
  EXPECT_EQ(impl.motion(), 1);
  // A bit block cut short leaves video loss at 0.
  Extension(impl, Block(0, {0x80, 0, 0, 0}));
  EXPECT_EQ(impl.video_loss(), 0);
}

}  // namespace
}  // namespace corvane::rtsp_input_test
