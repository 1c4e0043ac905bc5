// Frame delivery: which records and events the host gets for each frame, in which order, and what the
// records say.
#include "legacy/streams/stream_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/input/dio_state.h"
#include "stream_harness.h"

namespace corvane::legacy::test {
namespace {

using corvane::test::HostCapture;

enum Position : std::uint8_t { kWhole = 0 };

constexpr std::uint32_t kDevice = 3;
constexpr std::uint32_t kInput = 1;
constexpr std::uint32_t kStreamIndex = 1;

// Extension words: window 1 triggered or not, the video-loss bit, and a PIR item.
Bytes Extension(bool motion, bool videoLoss = false) {
  return {static_cast<std::uint8_t>(motion ? 0xC0 : 0x00),
          0,
          0,
          0,
          0,
          0,
          static_cast<std::uint8_t>(motion ? (videoLoss ? 0x10 : 0) : 0),
          0};
}

class ManagerFixture : public ::testing::Test {
 protected:
  // Parses one frame in a whole VCM packet and delivers it.
  void Frame(CVivotekStreamManager& manager, const HeaderValues& header, const Bytes& payload) {
    // The number goes on across managers within a test, so packets follow each other without a
    // gap, and a fresh manager has to take whichever number comes first.
    const Bytes packet = VcmPacket(number_++, kWhole, Cat({FrameHeader(header), payload}));
    std::uint64_t consumed = 0;
    std::string error;
    // A failing ASSERT leaves this helper but not the test, and the frame is then not delivered.
    ASSERT_TRUE(manager.ParseVcmPackets(packet, consumed, error)) << error;
    ASSERT_EQ(consumed, packet.size());
    manager.DeliverFrame(kDevice, kInput, kStreamIndex);
  }

  HostCapture host_;
  std::uint16_t number_ = 100;
};

TEST_F(ManagerFixture, FirstKeyFrameBringsTheWholeStateThenOnlyChanges) {
  // Input 1 stays absent, so the state reported with the first key frame goes from input 0
  // straight to input 2.
  DioState dio;
  dio.inputs[0].present = 1;
  dio.inputs[2].present = 1;
  dio.outputs[0].present = 1;
  dio.outputs[1].present = 1;
  dio.pir = 1;
  CVivotekStreamManager manager(kCodecMpeg4, kAudioCodecPcmu, &dio);
  manager.SetStreamWanted(true);
  // Bit 24 of the frame flags carries the level of input 0; a frame without it means 0.
  const std::uint32_t input0 = 1u << 24;

  // A P frame that already has input 0 on: neither picture nor event goes out, and the input is
  // reported with the key frame instead.
  Frame(manager, {.tag = "MP4V", .flags = kPFrame | input0, .extension = Extension(false)}, Filler(8));
  EXPECT_TRUE(HostTrail(host_).empty()) << "nothing before the first key frame";
  EXPECT_TRUE(manager.firstKeyFramePending());

  // A frame with neither the P nor the B flag is a key frame. The state events come before its
  // picture, motion after it.
  Frame(manager, {.tag = "MP4V", .flags = input0, .extension = Extension(false)}, Filler(9));
  EXPECT_EQ(HostTrail(host_), (std::vector<std::string>{"input 0=1", "input 2=0", "output 0=0", "output 1=0", "pir=0",
                                                        "connected=1", "video", "motion=0"}));
  EXPECT_FALSE(manager.firstKeyFramePending());

  host_.Clear();
  Frame(manager, {.tag = "MP4V", .flags = kPFrame | input0, .extension = Extension(false)}, Filler(10));
  EXPECT_EQ(HostTrail(host_), std::vector<std::string>{"video"});

  host_.Clear();
  // Dropping bit 24 releases input 0, while flags2 and the second extension byte raise the PIR.
  // Input 2 and the outputs have not changed and stay silent.
  Frame(manager, {.tag = "MP4V", .flags = kPFrame, .flags2 = 0x08, .extension = {0x00, 0xE1, 0, 0}}, Filler(11));
  EXPECT_EQ(HostTrail(host_), (std::vector<std::string>{"input 0=0", "pir=1", "video"}));

  host_.Clear();
  // The motion event follows the picture, yet the record itself already has the motion bit, which
  // with the bit from SetStreamWanted makes 0xC0.
  Frame(manager, {.tag = "MP4V", .flags = kPFrame, .extension = Extension(true)}, Filler(12));
  EXPECT_EQ(HostTrail(host_), (std::vector<std::string>{"pir=0", "video", "motion=1"}));
  const std::vector<corvane::test::CapturedRecord> video = host_.Records(kHostRecordVideo);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].record.flags, 0xC0) << "stream wanted and motion";
  EXPECT_EQ(Bytes(video[0].data.begin(), video[0].data.end()), Filler(12));
}

// One frame to send and what its record must say. frameByte is 1 for a picture that stands alone
// and 2 for one that depends on others; the JPEG case shows the codec overriding the P flag.
struct RecordCase {
  const char* name;
  std::uint32_t codec;
  const char* tag;
  std::uint32_t flags;
  Bytes payload;
  std::uint32_t format;
  std::uint8_t frameByte;
};

TEST_F(ManagerFixture, VideoRecordsCarryFormatFrameByteAndAddress) {
  // In H.264 the low five bits of the first byte give the unit type: 0x41 is type 1, a non-key
  // slice, and the 0x65 used below is type 5, a key slice. The lower-case mp4v tag must give the
  // same format as the upper-case one.
  const RecordCase cases[] = {
      {"MPEG-4 I", kCodecMpeg4, "MP4V", 0, Filler(20), 0x1000020, 1},
      {"MPEG-4 B", kCodecMpeg4, "mp4v", kBFrame, Filler(20), 0x1000020, 2},
      {"H.264 P", kCodecH264, "H264", kPFrame, Cat({Bytes{0x41}, Filler(20)}), 0x1000040, 2},
      {"JPEG P is still a picture of its own", kCodecJpeg, "JPEG", kPFrame, Filler(20), 0x1000008, 1},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    CVivotekStreamManager manager(c.codec, kAudioCodecPcmu, nullptr);
    // The key frame that opens the stream first.
    const Bytes key = c.codec == kCodecH264 ? Cat({Bytes{0x65}, Filler(20)}) : Filler(20);
    Frame(manager, {.tag = c.tag}, key);
    host_.Clear();
    Frame(manager, {.tag = c.tag, .flags = c.flags, .seconds = 1234, .milliseconds = 567}, c.payload);
    const std::vector<corvane::test::CapturedRecord> video = host_.Records(kHostRecordVideo);
    ASSERT_EQ(video.size(), 1u);
    const HostRecord& record = video[0].record;
    EXPECT_EQ(record.format, c.format);
    EXPECT_EQ(record.frame_type, c.frameByte);
    EXPECT_EQ(record.flags, 0) << "neither wanted nor moving";
    // 0x10190301 is 1 << 28 | 0x19 << 16 | 3 << 8 | 1.
    EXPECT_EQ(record.source, 0x10190301u) << "stream index 1, module 0x19, device 3, input 1";
    EXPECT_EQ(record.seconds, 1234u);
    EXPECT_EQ(record.milliseconds, 567);
    // H.264 records gain a four-byte start code in front of the payload; the other payloads go out
    // as they came.
    const Bytes expected = c.codec == kCodecH264 ? Cat({Bytes{0, 0, 0, 1}, c.payload}) : c.payload;
    EXPECT_EQ(Bytes(video[0].data.begin(), video[0].data.end()), expected);
  }
}

TEST_F(ManagerFixture, AudioGoesOutBeforeTheFirstKeyFrame) {
  CVivotekStreamManager manager(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  // Audio arrives over interleaved RTP only: one marked packet is one frame.
  const Bytes packet = RtpPacket({.channel = 2,
                                  .number = 9,
                                  .marker = true,
                                  .opens = true,
                                  .header = FrameHeader({.tag = "PCMU", .seconds = 77}),
                                  .payload = Filler(160)});
  std::uint64_t consumed = 0;
  bool warning = false;
  std::string error;
  ASSERT_TRUE(manager.ParseInterleavedRtp(packet, consumed, warning, error, {})) << error;
  manager.DeliverFrame(kDevice, kInput, kStreamIndex);

  const std::vector<corvane::test::CapturedRecord> audio = host_.Records(kHostRecordAudio);
  ASSERT_EQ(audio.size(), 1u);
  // 1 + 16 = 0x11 in the low byte keeps the audio source apart from the video source of the same
  // input. The stream index is left out although DeliverFrame was given one.
  EXPECT_EQ(audio[0].record.source, 0x00190311u) << "no stream index; the input number + 16";
  EXPECT_EQ(audio[0].record.format, 0x1000000u);
  EXPECT_EQ(audio[0].record.seconds, 77u);
  EXPECT_EQ(Bytes(audio[0].data.begin(), audio[0].data.end()), Filler(160));
  // Audio does not end the wait for a key frame.
  EXPECT_TRUE(manager.firstKeyFramePending());
}

TEST_F(ManagerFixture, UnknownCodecSendsNoRecordButItsMotion) {
  CVivotekStreamManager manager(6, kAudioCodecPcmu, nullptr);
  // The tag needs the count constructor, as a literal of NULs would be read as an empty string.
  // The frame has no type flags, so it counts as a key frame and lets the events out although no
  // picture record is made.
  Frame(manager, {.tag = std::string(4, '\0'), .extension = Extension(true)}, Filler(4));
  EXPECT_EQ(HostTrail(host_), (std::vector<std::string>{"connected=1", "motion=1"}));
}

TEST_F(ManagerFixture, VideoLossBitOfTheHeaderIsTheVideoLostFlag) {
  CVivotekStreamManager manager(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  EXPECT_FALSE(manager.IsVideoLost());
  Frame(manager, {.tag = "MP4V", .extension = {0x10, 0, 0, 0}}, Filler(4));
  EXPECT_TRUE(manager.IsVideoLost());
  // The flag follows the latest frame and does not latch.
  Frame(manager, {.tag = "MP4V", .flags = kPFrame, .extension = {0x00, 0, 0, 0}}, Filler(4));
  EXPECT_FALSE(manager.IsVideoLost());
}

TEST_F(ManagerFixture, ResynchronisingStreamDeliversNothingUntilAKeyFrame) {
  CVivotekStreamManager manager(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes header = FrameHeader({.tag = "MP4V"});
  // A frame left open by its last packet, and a new frame opening behind it.
  const Bytes stream =
      Cat({RtpPacket({.number = 1, .opens = true, .header = header, .payload = Filler(10)}),
           RtpPacket({.number = 2, .marker = true, .opens = true, .header = header, .payload = Filler(5)})});
  std::uint64_t consumed = 0;
  bool warning = false;
  std::string error;
  ASSERT_TRUE(manager.ParseInterleavedRtp(stream, consumed, warning, error, {})) << error;
  // A broken frame is a warning and not an error: the parse succeeds, and the manager then shows
  // through resync() that it has lost its place. The last check looks at video records, not at
  // events.
  ASSERT_TRUE(warning);
  ASSERT_TRUE(manager.resync());
  manager.DeliverFrame(kDevice, kInput, kStreamIndex);
  EXPECT_TRUE(host_.Records(kHostRecordVideo).empty());
}

}  // namespace
}  // namespace corvane::legacy::test
