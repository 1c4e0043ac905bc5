// VCM media packets: frames in whole, first, middle and last packets, and the sequence rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

// The values are the position codes that VcmPacket writes; 5 in the cases below lies outside them
// and must be refused.
enum Position : std::uint8_t { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

// The flags stay 0, so the frame type bits are 0, which the parser is expected to report as kI.
const Bytes kHeader = FrameHeader({.tag = "MP4V", .seconds = 500});

// The fillers start at 0x10, 0x40 and 0x80, so their ranges don't overlap and a lost or misplaced
// piece shows in the comparison. The payload is 10 + 20 + 5 = 35 bytes, without the frame header
// of the first packet.
TEST(VcmPacketsTest, FrameInThreePacketsIsOneFrameConsumedToItsEnd) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes frame = Cat({VcmPacket(7, kFirst, Cat({kHeader, Filler(10)})), VcmPacket(8, kMiddle, Filler(20, 0x40)),
                           VcmPacket(9, kLast, Filler(5, 0x80))});
  const Bytes next = VcmPacket(10, kWhole, Cat({kHeader, Filler(3)}));
  const Bytes stream = Cat({frame, next});

  std::uint64_t consumed = 0;
  std::string error;
  ASSERT_TRUE(parser.ParseVcmPackets(stream, consumed, error)) << error;
  // Packet 10 already lies in the data, but one call ends with one frame and leaves the next to
  // the caller.
  EXPECT_EQ(consumed, frame.size());
  const FrameRecord& record = parser.frame();
  EXPECT_EQ(Bytes(record.payload, record.payload + record.payloadLength),
            Cat({Filler(10), Filler(20, 0x40), Filler(5, 0x80)}));
  EXPECT_EQ(record.kind, FrameKind::kI);

  // The last packet of the data is taken at once, without waiting for a byte behind it.
  ASSERT_TRUE(parser.ParseVcmPackets(next, consumed, error)) << error;
  EXPECT_EQ(consumed, next.size());

  // The parser keeps the last number between calls: after 10 it expects 11, so 12 fails although
  // the packet itself is whole.
  ASSERT_FALSE(parser.ParseVcmPackets(VcmPacket(12, kWhole, kHeader), consumed, error));
  EXPECT_EQ(error, "received stream packet out of sequence");
}

TEST(VcmPacketsTest, BrokenSequencesAreStreamErrors) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* error;
  };
  // In the two-packet cases about positions the numbers run 1, 2, so the sequence check passes and
  // the position rule is what fails. The gap case has valid positions but goes from 1 to 3.
  const Case cases[] = {
      {"last first", VcmPacket(1, kLast, kHeader), "received a last data packet at the beginning of a sequence"},
      {"middle first", VcmPacket(1, kMiddle, kHeader), "received a middle data packet at the beginning of a sequence"},
      {"whole inside a frame", Cat({VcmPacket(1, kFirst, kHeader), VcmPacket(2, kWhole, kHeader)}),
       "received a whole data packet before the end packet of a sequence"},
      {"first inside a frame", Cat({VcmPacket(1, kFirst, kHeader), VcmPacket(2, kFirst, kHeader)}),
       "received a subsequent first data packet before the end packet of a sequence"},
      {"unknown position", VcmPacket(1, 5, kHeader), "received an unknown packet type"},
      {"audio medium", VcmPacket(1, kWhole, kHeader, 3), "received stream packet of unsupported media type"},
      {"gap inside a frame", Cat({VcmPacket(1, kFirst, kHeader), VcmPacket(3, kLast, {})}),
       "received stream packet out of sequence"},
      {"length below the header", Bytes{0x00, 0x04, 0x00, 0x01, 0x20, 0x00},
       "received stream packet of invalid length 4"},
      {"frame without a whole header", VcmPacket(1, kWhole, Bytes(kHeader.begin(), kHeader.begin() + 12)),
       "received incomplete frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own parser, because packet numbers and an open frame carry over from one
    // call to the next.
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
    const FeedResult result = Feed(parser, Framing::kVcm, c.stream, 0);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, c.error);
  }
}

// One parser sees every shorter prefix, each starting again at packet 1. An attempt that runs out
// of bytes must therefore not advance the remembered number, or the next attempt would be out of
// sequence.
TEST(VcmPacketsTest, IncompletePacketsWaitAndUseNothing) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes stream = Cat({VcmPacket(1, kFirst, Cat({kHeader, Filler(10)})), VcmPacket(2, kLast, Filler(10))});
  for (std::size_t size = 0; size < stream.size(); ++size) {
    // The 99 shows that the parser itself writes the 0, even when it is given no bytes.
    std::uint64_t consumed = 99;
    std::string error;
    ASSERT_TRUE(parser.ParseVcmPackets(std::span(stream).first(size), consumed, error)) << size;
    EXPECT_EQ(consumed, 0u) << size;
  }
}

// The 66 packets carry 66 * 65000 = 4,290,000 payload bytes and none is a last packet, so the
// failure has to come while the frame is still open.
TEST(VcmPacketsTest, FrameBeyondTheBufferFailsBeforeItEnds) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  Bytes stream = VcmPacket(0, kFirst, Cat({kHeader, Bytes(65000, 1)}));
  for (std::uint16_t n = 1; n <= 65; ++n) {
    const Bytes packet = VcmPacket(n, kMiddle, Bytes(65000, 2));
    stream.insert(stream.end(), packet.begin(), packet.end());
  }
  std::uint64_t consumed = 0;
  std::string error;
  EXPECT_FALSE(parser.ParseVcmPackets(stream, consumed, error));
  EXPECT_EQ(error, "received frame larger than the frame buffer");
}

}  // namespace
}  // namespace corvane::legacy::test
