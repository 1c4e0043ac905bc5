// The frame header as ProcessFrame reads it: codec tags, frame types, digital inputs, the PIR sensor, the
// events of the extension words and the video-loss bit.
#include <gtest/gtest.h>

#include <string>

#include "camera/input/dio_state.h"
#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

using Chunk = FramedStreamParser::Chunk;

// Hands the bytes to ProcessFrame as a single chunk. With payloadAfterHeader the payload starts
// behind the header; without it the payload is the whole input and the header merely lies in it at
// headerOffset, as in a JPEG.
bool ProcessOne(FramedStreamParser& parser, const Bytes& bytes, std::string& error, bool video = true,
                std::uint64_t headerOffset = 0, bool payloadAfterHeader = true) {
  const Chunk chunk(bytes);
  return parser.ProcessFrame({&chunk, 1}, payloadAfterHeader, headerOffset, error, video);
}

TEST(ProcessFrameTest, HeaderFieldsDecideTheFrameOrTheError) {
  struct Case {
    const char* name;
    std::uint32_t codec;
    bool video;
    HeaderValues header;
    const char* error;  // "" when the frame is taken
    FrameKind kind;
  };
  // Bits 28 and 29 of the flags hold the frame type, so 0x30000000 is type 3, which stands for
  // none of I, P and B. The type is read for video alone: audio with the P flag is still audio. A
  // tag of three letters is filled up with a NUL, and the message ends before it.
  const Case cases[] = {
      {"I frame", kCodecMpeg4, true, {.tag = "MP4V"}, "", FrameKind::kI},
      {"P frame", kCodecMpeg4, true, {.tag = "MP4V", .flags = kPFrame}, "", FrameKind::kP},
      {"B frame", kCodecMpeg4, true, {.tag = "MP4V", .flags = kBFrame}, "", FrameKind::kB},
      {"tags ignore case", kCodecH264, true, {.tag = "h264"}, "", FrameKind::kI},
      {"JPEG", kCodecJpeg, true, {.tag = "JPEG"}, "", FrameKind::kI},
      {"audio", kCodecH264, false, {.tag = "PCMU"}, "", FrameKind::kAudio},
      {"audio stays audio whatever its type",
       kCodecH264,
       false,
       {.tag = "pcmu", .flags = kPFrame},
       "",
       FrameKind::kAudio},
      {"another codec's tag",
       kCodecH264,
       true,
       {.tag = "MP4V"},
       "received unexpected frame type MP4V",
       FrameKind::kNone},
      {"audio tag on video",
       kCodecJpeg,
       true,
       {.tag = "PCMU"},
       "received unexpected frame type PCMU",
       FrameKind::kNone},
      {"tag cut by a NUL", kCodecH264, true, {.tag = "H26"}, "received unexpected frame type H26", FrameKind::kNone},
      {"codec without a tag", 6, true, {.tag = "H264"}, "received unexpected frame type H264", FrameKind::kNone},
      {"frame type 3",
       kCodecH264,
       true,
       {.tag = "H264", .flags = 0x30000000},
       "received an unknown frame type (i.e. I/P/B)",
       FrameKind::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(c.codec, kAudioCodecPcmu, nullptr);
    // An H.264 frame has to look like a NAL unit: 0x41 is the header byte of a non-IDR slice.
    const Bytes payload = c.codec == kCodecH264 && c.video ? Bytes{0x41, 0x9A, 0x02} : Filler(7);
    // The old text must be gone after the call, on success as well as on failure.
    std::string error = "stale";
    const bool ok = ProcessOne(parser, Cat({FrameHeader(c.header), payload}), error, c.video);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    if (ok) {
      EXPECT_EQ(parser.frame().kind, c.kind);
    }
  }
}

TEST(ProcessFrameTest, FrameRecordCarriesPayloadTimeAndNoExtensionEvents) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes payload = Filler(40);
  // The two extension words are present but zero, which must give neither motion nor event. They
  // also move the payload start from byte 20 to byte 28.
  std::string error;
  ASSERT_TRUE(ProcessOne(
      parser,
      Cat({FrameHeader({.tag = "MP4V", .seconds = 1234567, .milliseconds = 999, .extension = Bytes(8, 0)}), payload}),
      error));
  const FrameRecord& frame = parser.frame();
  // The input was a temporary and no longer exists here, so the record has to point at bytes the
  // parser keeps.
  EXPECT_EQ(Bytes(frame.payload, frame.payload + frame.payloadLength), payload);
  EXPECT_EQ(frame.seconds, 1234567u);
  EXPECT_EQ(frame.milliseconds, 999u);
  EXPECT_EQ(frame.motion, 0);
  EXPECT_EQ(frame.event, 0);
}

TEST(ProcessFrameTest, IncompleteHeaderIsAnErrorWhereverItStarts) {
  const Bytes header = FrameHeader({.tag = "MP4V", .extension = Bytes(8, 0)});
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint64_t offset;
  };
  // With its two words the header takes 28 bytes. Behind the offset of 30 it would end at byte 58,
  // but the input has 57. A check that forgot the offset would compare 28 with 57 and read past
  // the end.
  const Case cases[] = {
      {"shorter than 20 bytes", Bytes(header.begin(), header.begin() + 19), 0},
      {"extension words cut", Bytes(header.begin(), header.end() - 1), 0},
      // Inside a JPEG the header sits at an offset; its words must still lie inside the frame.
      {"words cut behind an offset", Cat({Filler(30), Bytes(header.begin(), header.end() - 1)}), 30},
      {"offset beyond the frame", header, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
    std::string error;
    EXPECT_FALSE(ProcessOne(parser, c.bytes, error, true, c.offset, false));
    EXPECT_EQ(error, "received incomplete frame");
    // Feed takes a frame length of 0 as the sign of a held frame, so a failed call must not leave
    // a length behind.
    EXPECT_EQ(parser.frameLength(), 0u) << "nothing half-built stays in the buffer";
  }
}

// The payload is all 55 bytes, 30 in front, the 20 of the header and 5 behind, since a JPEG is
// passed on with its header segment inside.
TEST(ProcessFrameTest, HeaderAtAnOffsetInsideThePayload) {
  FramedStreamParser parser(kCodecJpeg, kAudioCodecPcmu, nullptr);
  const Bytes bytes = Cat({Filler(30), FrameHeader({.tag = "JPEG", .seconds = 77}), Filler(5)});
  std::string error;
  ASSERT_TRUE(ProcessOne(parser, bytes, error, true, 30, false)) << error;
  EXPECT_EQ(Bytes(parser.frame().payload, parser.frame().payload + parser.frame().payloadLength), bytes);
  EXPECT_EQ(parser.frame().seconds, 77u);
}

TEST(ProcessFrameTest, FlagsSetTheDigitalInputs) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::uint8_t states[8];
  };
  // Inputs 0-3 are bits 24 to 27 of the flags and inputs 4-7 are bits 5 to 8, the latter valid
  // just with bit 9. In 0x02000280, bit 25 is input 1, bit 9 is set, and bit 7 is input 4 + (7 -
  // 5) = 6.
  const Case cases[] = {
      {"inputs 0-3", 0x0F000000, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"inputs 4-7 when bit 9 says so", 0x0F0003E0, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"inputs 4-7 without bit 9", 0x0F0001E0, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"input 1 and input 6", 0x02000280, {0, 1, 0, 0, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DioState dio;
    for (auto& input : dio.inputs) input.present = 1;
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, &dio);
    std::string error;
    ASSERT_TRUE(ProcessOne(parser, Cat({FrameHeader({.tag = "MP4V", .flags = c.flags}), Filler(4)}), error));
    for (std::uint32_t n = 0; n < 8; ++n) {
      // 9 is no input state, so it stays visible if the call writes nothing.
      std::uint8_t state = 9;
      dio.TakeInputState(n, &state);
      EXPECT_EQ(state, c.states[n]) << "input " << n;
    }
  }
}

TEST(ProcessFrameTest, PirSensorOnAbsentInputOneIsTheEvent) {
  // Extension words whose tagged items say PIR on: an empty bit block, then 0xE1.
  const Bytes pirOn = {0x00, 0xE1, 0x00, 0x00};
  struct Case {
    const char* name;
    bool pir;
    bool inputOnePresent;
    std::uint32_t flags;
    Bytes extension;
    std::int32_t event;
  };
  // Bit 25 is digital input 1. When the camera has a PIR sensor and no such input, a high bit
  // becomes the event. A low bit does not clear an event that the extension words gave, hence 1 in
  // the second case.
  const Case cases[] = {
      {"input 1 high reads as PIR on", true, false, 1u << 25, {}, 1},
      {"input 1 low leaves the extension's event", true, false, 0, pirOn, 1},
      {"input 1 low, no event", true, false, 0, {}, 0},
      {"a real input 1 is no PIR", true, true, 1u << 25, {}, 0},
      {"no PIR sensor", false, false, 1u << 25, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DioState dio;
    dio.pir = c.pir ? 1 : 0;
    dio.inputs[1].present = c.inputOnePresent ? 1 : 0;
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, &dio);
    std::string error;
    ASSERT_TRUE(ProcessOne(
        parser,
        Cat({FrameHeader({.tag = "MP4V", .flags = c.flags, .flags2 = 0x08, .extension = c.extension}), Filler(4)}),
        error));
    EXPECT_EQ(parser.frame().event, c.event);
  }
}

TEST(ProcessFrameTest, ExtensionWordsGiveMotionAndEventOfVideoOnly) {
  // A bit block with one triggered window (1 + 6 bytes), then a 0x14 item whose one record is not
  // triggered, then PIR on.
  const Bytes block = {0xC0, 0, 0, 0, 0, 0, 0};
  // The item's length of 19 covers the count byte and one record of 18 bytes.
  Bytes words = Cat({block, Bytes{0x14, 19, 1}, Bytes(18, 0), Bytes{0xE1}});
  // The header counts whole words. The items end after 7 + 3 + 18 + 1 = 29 bytes, which would be
  // counted as 7 words or 28 bytes and lose the 0xE1 at index 28; rounding up gives 32.
  words.resize((words.size() + 3) / 4 * 4, 0);
  struct Case {
    const char* name;
    bool video;
    std::uint8_t flags2;
    Bytes extension;
    std::int32_t motion, event;
  };
  // The same words give three results. Tagged, the untriggered window item overrides the motion of
  // the bit block and the PIR item sets the event. Untagged, just the block counts. On audio
  // neither is read.
  const Case cases[] = {
      {"block motion", true, 0x08, Cat({block, Bytes{0}}), 1, 0},
      {"window items rule over the block", true, 0x08, words, 0, 1},
      {"items ignored when untagged", true, 0, words, 1, 0},
      {"audio skips the words", false, 0x08, words, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
    std::string error;
    const HeaderValues header{.tag = c.video ? "MP4V" : "PCMU", .flags2 = c.flags2, .extension = c.extension};
    ASSERT_TRUE(ProcessOne(parser, Cat({FrameHeader(header), Filler(4)}), error, c.video)) << error;
    EXPECT_EQ(parser.frame().motion, c.motion);
    EXPECT_EQ(parser.frame().event, c.event);
  }
}

TEST(ProcessFrameTest, VideoLossBitFeedsTheVideoLostFlag) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  std::string error;
  // The calls share one parser and their order matters, because the flag outlives a frame. The
  // last three steps show what leaves it set and what clears it.
  const auto frame = [&](Bytes extension, bool video = true) {
    EXPECT_TRUE(ProcessOne(
        parser, Cat({FrameHeader({.tag = video ? "MP4V" : "PCMU", .extension = std::move(extension)}), Filler(4)}),
        error, video));
    return parser.videoLost();
  };
  EXPECT_FALSE(parser.videoLost());
  EXPECT_TRUE(frame({0x10, 0, 0, 0})) << "no window, video-loss bit set";
  EXPECT_TRUE(frame({})) << "a header without words leaves the flag";
  // The same zero word clears the flag when it arrives on video in the next step.
  EXPECT_TRUE(frame({0x00, 0, 0, 0}, false)) << "audio does not touch it";
  EXPECT_FALSE(frame({0x00, 0, 0, 0}));
}

}  // namespace
}  // namespace corvane::legacy::test
