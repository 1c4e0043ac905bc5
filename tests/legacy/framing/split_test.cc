// Any split of the byte stream, down to single bytes, gives the same frames: the parsers use only whole
// frames and keep their sequence state across calls, also where the packet numbers wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/input/dio_state.h"
#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

// These are the values of the low four bits of a VCM packet's position byte. Last comes before
// middle in the numbering, so the values do not follow the order on the wire.
enum Position : std::uint8_t { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

struct Stream {
  const char* name;
  Framing framing;
  std::uint32_t codec;
  Bytes bytes;
  std::size_t frames;  // that reach the host
};

// The first extension byte, 0x10, is the video-loss bit, so a video stream built with this header
// must leave videoLost() set. The word also lengthens the header to 24 bytes.
HeaderValues Header(const char* tag, std::uint32_t flags, std::uint32_t second) {
  return {.tag = tag, .flags = flags, .seconds = second, .extension = {0x10, 0, 0, 0}};
}

Stream VcmStream() {
  Bytes bytes;
  std::uint16_t number = 65530;  // wraps inside the third frame
  for (std::uint32_t f = 0; f < 5; ++f) {
    const Bytes frame = Cat({FrameHeader(Header("MP4V", f == 0 ? 0 : kPFrame, f)), Filler(40 + 13 * f, f)});
    // The second frame travels whole, so the numbering has to go on correctly between split and
    // unsplit frames.
    if (f == 1) {
      bytes = Cat({bytes, VcmPacket(number++, kWhole, frame)});
      continue;
    }
    // The first frame has 24 + 40 = 64 bytes, so its first packet carries 21 and the extension
    // word is cut after one byte. The header can therefore be read in full just after the packets
    // are joined.
    const std::size_t third = frame.size() / 3;
    bytes = Cat({bytes, VcmPacket(number++, kFirst, Bytes(frame.begin(), frame.begin() + third)),
                 VcmPacket(number++, kMiddle, Bytes(frame.begin() + third, frame.begin() + 2 * third)),
                 VcmPacket(number++, kLast, Bytes(frame.begin() + 2 * third, frame.end()))});
  }
  return {"VCM packets", Framing::kVcm, kCodecMpeg4, bytes, 5};
}

Stream RtpStream() {
  Bytes bytes;
  std::uint16_t video = 65533;
  std::uint16_t audio = 65535;
  for (std::uint32_t f = 0; f < 5; ++f) {
    // The two leading bytes are placeholders: the loop below starts at 2 and gives each fragment
    // its own pair.
    const Bytes payload = Cat({Bytes{0x7C, 0x85}, Filler(30 + 17 * f, f)});
    // Key frames as fragmentation units behind an SPS, P frames as single slices.
    if (f % 2 == 0) {
      bytes = Cat({bytes, RtpPacket({.channel = 0,
                                     .number = video++,
                                     .opens = true,
                                     .header = FrameHeader(Header("H264", 0, f)),
                                     .payload = {0x67, 0x42, 0x1E}})});
      for (std::size_t at = 2; at < payload.size(); at += 20) {
        const bool last = at + 20 >= payload.size();
        // 0x80 marks the first fragment, 0x40 the last, and 5 is the type of an IDR slice. For f =
        // 0 the payload has 32 bytes: 20 go out with 0x85, then 10 with 0x45.
        const std::uint8_t fu = static_cast<std::uint8_t>((at == 2 ? 0x80 : 0) | (last ? 0x40 : 0) | 5);
        const Bytes piece(payload.begin() + at, payload.begin() + std::min(at + 20, payload.size()));
        bytes = Cat(
            {bytes,
             RtpPacket({.channel = 0, .number = video++, .marker = last, .payload = Cat({Bytes{0x7C, fu}, piece})})});
      }
    } else {
      bytes = Cat({bytes, RtpFrame(0, video, FrameHeader(Header("H264", kPFrame, f)), Cat({Bytes{0x41}, Filler(25, f)}),
                                   1000)});
      // The 26 bytes fit the fragment size of 1000, so RtpFrame uses one number. It takes the
      // number by value, which is why it is advanced here.
      ++video;
    }
    bytes = Cat({bytes, RtpPacket({.channel = 1, .number = 1, .payload = Filler(20)}),
                 RtpPacket({.channel = 2,
                            .number = audio++,
                            .marker = true,
                            .opens = true,
                            .header = FrameHeader(Header("PCMU", 0, f)),
                            .payload = Filler(16, 0x80)})});
  }
  // Five video and five audio frames make 10; the RTCP packets on channel 1 add none.
  return {"interleaved RTP", Framing::kRtp, kCodecH264, bytes, 10};
}

Stream JpegStream() {
  Bytes bytes;
  for (std::uint32_t f = 0; f < 4; ++f)
    bytes = Cat({bytes, JpegPart(JpegWithHeader(FrameHeader(Header("JPEG", 0, f)), 30 + 11 * f))});
  return {"HTTP JPEG parts", Framing::kJpeg, kCodecJpeg, bytes, 4};
}

TEST(SplitTest, EverySplitSizeGivesTheSameFrames) {
  for (const Stream& stream : {VcmStream(), RtpStream(), JpegStream()}) {
    SCOPED_TRACE(stream.name);
    DioState wholeDio;
    FramedStreamParser whole(stream.codec, kAudioCodecPcmu, &wholeDio);
    const FeedResult expected = Feed(whole, stream.framing, stream.bytes, 0);
    ASSERT_FALSE(expected.failed) << expected.error;
    EXPECT_TRUE(expected.warnings.empty());
    EXPECT_EQ(expected.Shown().size(), stream.frames);
    // The two bytes are the line end behind the last JPEG, which its Content-Length does not
    // cover.
    EXPECT_EQ(expected.left, stream.framing == Framing::kJpeg ? 2u : 0u);
    // Empty payloads would compare equal for every split and hide a fault.
    for (std::size_t f = 0; f < expected.frames.size(); ++f) EXPECT_FALSE(expected.frames[f].payload.empty()) << f;
    EXPECT_TRUE(whole.videoLost());

    // The parser and the input state are new for each size, as sequence numbers and flags kept
    // from an earlier run would alter the result. The last step is the whole stream in one piece.
    for (std::size_t step = 1; step <= stream.bytes.size(); ++step) {
      DioState dio;
      FramedStreamParser parser(stream.codec, kAudioCodecPcmu, &dio);
      const FeedResult split = Feed(parser, stream.framing, stream.bytes, step);
      ASSERT_EQ(split, expected) << "pieces of " << step << " bytes";
    }
  }
}

}  // namespace
}  // namespace corvane::legacy::test
