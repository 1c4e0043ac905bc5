// Interleaved RTP on the legacy RTSP connection: frames opened by the app_data info struct, channels,
// sequence breaks and how the stream recovers from them, and the info-struct checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

// The three headers differ in their seconds, so a delivered frame tells which header it was read
// from.
const Bytes kIHeader = FrameHeader({.tag = "MP4V", .seconds = 10});
const Bytes kPHeader = FrameHeader({.tag = "MP4V", .flags = kPFrame, .seconds = 11});
const Bytes kAudioHeader = FrameHeader({.tag = "PCMU", .seconds = 12});

// The header goes on the wire just when the packet opens a frame, because RtpPacket ignores it
// otherwise; continuing packets therefore pass {}. The marker is what ends a frame.
Bytes Packet(std::uint8_t channel, std::uint16_t number, bool opens, bool marker, const Bytes& header,
             const Bytes& payload) {
  return RtpPacket(
      {.channel = channel, .number = number, .marker = marker, .opens = opens, .header = header, .payload = payload});
}

TEST(InterleavedRtpTest, FrameInPacketsWithRtcpAndStrangeChannelsBetween) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  // Video numbers run 100, 101, 102 across the two foreign packets. If 9999 or 4242 were counted,
  // packet 101 would look out of sequence.
  const Bytes stream = Cat({
      Packet(0, 100, true, false, kIHeader, Filler(10)),
      Packet(1, 9999, false, false, {}, Filler(8)),  // RTCP: no part of the frame, nor of its numbering
      Packet(7, 4242, false, false, {}, Filler(8)),  // a channel nobody asked for
      Packet(0, 101, false, true, {}, Filler(6, 0x60)),
      Packet(0, 102, true, true, kPHeader, Filler(4, 0x90)),
  });
  const FeedResult result = Feed(parser, Framing::kRtp, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  ASSERT_EQ(result.Shown().size(), 2u);
  EXPECT_EQ(result.frames[0].payload, Cat({Filler(10), Filler(6, 0x60)}));
  EXPECT_EQ(result.frames[0].kind, FrameKind::kI);
  EXPECT_EQ(result.frames[0].seconds, 10u);
  EXPECT_EQ(result.frames[1].payload, Filler(4, 0x90));
  EXPECT_EQ(result.frames[1].kind, FrameKind::kP);
  // Nothing left over means the RTCP packet and the one on channel 7 were consumed too, not just
  // skipped in the search for a frame.
  EXPECT_EQ(result.left, 0u);
}

TEST(InterleavedRtpTest, StartPacketInsideAFrameResyncsAtTheNextKeyFrame) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes stream = Cat({
      Packet(0, 1, true, false, kIHeader, Filler(10)),  // never ends
      Packet(0, 2, false, false, {}, Filler(10)),
      Packet(0, 3, true, true, kPHeader, Filler(4)),     // a new frame: the old one is given up
      Packet(0, 4, true, true, kPHeader, Filler(4)),     // still held: not a key frame
      Packet(0, 5, true, true, kIHeader, Filler(4, 7)),  // delivered again from here
      Packet(0, 6, true, true, kPHeader, Filler(4, 9)),
  });
  const FeedResult result = Feed(parser, Framing::kRtp, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  ASSERT_EQ(result.warnings.size(), 1u);
  // The number in the text is that of the packet that opened the abandoned frame, 1, and not that
  // of packet 3, which displaced it.
  EXPECT_EQ(result.warnings[0], "Received new sequence start packet (seq 1) in existing sequence.");
  const std::vector<Delivered> shown = result.Shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].payload, Filler(4, 7));
  EXPECT_EQ(shown[1].payload, Filler(4, 9));
}

TEST(InterleavedRtpTest, SequenceBreaksAreWarningsNotFailures) {
  struct Case {
    const char* name;
    Bytes stream;
    const char* warning;
  };
  // In all three cases the last packet is a complete key frame filled from 7, which is how the
  // loop below recognizes that the stream has recovered. The JUNK tag makes packet 40 fail when it
  // is tried as a frame of its own.
  const Case cases[] = {
      {"middle packet without its start",
       Cat({Packet(0, 40, true, true, kIHeader, Filler(4)), Packet(0, 41, false, true, {}, Filler(4)),
            Packet(0, 42, true, true, kIHeader, Filler(4, 7))}),
       "Received sequence middle packet (seq 41) without its start packet."},
      {"single packet that never ended",
       Cat({Packet(0, 40, true, false, FrameHeader({.tag = "JUNK"}), Filler(4)),
            Packet(0, 41, true, true, kIHeader, Filler(4, 7))}),
       "Failed to process single-packet frame (seq 40)."},
      // One chunk list serves both media: audio cannot continue a video frame.
      {"audio inside a video frame",
       Cat({Packet(0, 40, true, false, kIHeader, Filler(4)), Packet(2, 500, false, true, {}, Filler(4)),
            Packet(0, 41, true, true, kIHeader, Filler(4, 7))}),
       "Received new sequence start packet (seq 500) in existing sequence."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
    const FeedResult result = Feed(parser, Framing::kRtp, c.stream, 0);
    ASSERT_FALSE(result.failed) << result.error;
    // A warning comes back from a call that succeeds, with its text in the error string; Feed
    // collects it and goes on parsing.
    ASSERT_FALSE(result.warnings.empty());
    EXPECT_EQ(result.warnings[0], c.warning);
    const std::vector<Delivered> shown = result.Shown();
    ASSERT_FALSE(shown.empty());
    // The first case shows two frames, because packet 40 was complete before the break. That is
    // why the last frame is compared and not the first.
    EXPECT_EQ(shown.back().payload, Filler(4, 7)) << "the stream goes on at the next key frame";
    // Four bytes is the size of one whole frame here, so a payload joined from a broken frame's
    // packets would be longer.
    for (const Delivered& frame : shown) EXPECT_EQ(frame.payload.size(), 4u) << "nothing of the broken frame";
  }
}

// Audio without markers is accepted after the first audio frame has ended, so packets 20 and 30
// are delivered although neither has its marker bit set. Video gets no such leniency: in the
// second stream the step from 1 to 3 fails the stream.
TEST(InterleavedRtpTest, AudioFramesAndTheSinglePacketRule) {
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const Bytes stream = Cat({
      Packet(2, 7, true, false, kAudioHeader, Filler(8)),  // the first audio frame ends at its marker
      Packet(2, 8, false, true, {}, Filler(8, 0x30)),
      // From now on every audio packet is a frame of its own, and gaps in the numbering are no error.
      Packet(2, 20, true, false, kAudioHeader, Filler(8, 0x50)),
      Packet(2, 30, true, false, kAudioHeader, Filler(8, 0x70)),
  });
  const FeedResult result = Feed(parser, Framing::kRtp, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  ASSERT_EQ(result.frames.size(), 3u);
  EXPECT_EQ(result.frames[0].payload, Cat({Filler(8), Filler(8, 0x30)}));
  EXPECT_EQ(result.frames[1].payload, Filler(8, 0x50));
  EXPECT_EQ(result.frames[2].payload, Filler(8, 0x70));
  for (const Delivered& frame : result.frames) EXPECT_EQ(frame.kind, FrameKind::kAudio);

  // A new parser is needed because the single-packet rule is state that the first stream has
  // already switched on. Audio packet 7 in front of video packet 1 also shows that the two
  // channels are numbered apart.
  FramedStreamParser fresh(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  const FeedResult gap =
      Feed(fresh, Framing::kRtp,
           Cat({Packet(2, 7, true, true, kAudioHeader, Filler(8)), Packet(0, 1, true, true, kIHeader, Filler(8)),
                Packet(0, 3, true, true, kIHeader, Filler(8))}),
           0);
  EXPECT_TRUE(gap.failed);
  EXPECT_EQ(gap.error, "received video stream packet out of sequence");
}

// The numbers run 65534, 65535, 0, 1, 2, so the frame also crosses the 16-bit wrap. SPS and PPS
// are whole NAL units, and the last three packets are fragments of one IDR slice.
TEST(InterleavedRtpTest, H264FrameStartsWithTheSetsOfItsPackets) {
  FramedStreamParser parser(kCodecH264, kAudioCodecPcmu, nullptr);
  const Bytes sps = {0x67, 0x42, 0x00, 0x1E};
  const Bytes pps = {0x68, 0xCE, 0x38, 0x80};
  const Bytes stream = Cat({
      Packet(0, 65534, true, false, FrameHeader({.tag = "H264"}), sps),
      Packet(0, 65535, false, false, {}, pps),
      Packet(0, 0, false, false, {}, Bytes{0x7C, 0x85, 1, 2}),
      Packet(0, 1, false, false, {}, Bytes{0x7C, 0x05, 3, 4}),
      Packet(0, 2, false, true, {}, Bytes{0x7C, 0x45, 5}),
  });
  const FeedResult result = Feed(parser, Framing::kRtp, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  ASSERT_EQ(result.Shown().size(), 1u);
  // Each NAL unit gets a four-byte start code. The slice's header byte is rebuilt from its
  // fragment: the upper three bits of 0x7C are 0x60, the type in 0x85 is 5, together 0x65. The two
  // fragment bytes of the later packets vanish, so 1 to 5 join without a gap.
  EXPECT_EQ(result.frames[0].payload,
            Cat({Bytes{0, 0, 0, 1}, sps, Bytes{0, 0, 0, 1}, pps, Bytes{0, 0, 0, 1}, Bytes{0x65, 1, 2, 3, 4, 5}}));
}

TEST(InterleavedRtpTest, MalformedPacketsAndInfoStructsAreStreamErrors) {
  // An opening packet with the info structs given byte for byte after the extension's profile and length.
  const auto opening = [](const Bytes& structs) {
    // 0x90 is RTP version 2 with the extension bit. The extension length stays at one word however
    // long the structs are, so a parser has to find the payload through the struct lengths; the
    // stream at the end of this test depends on that.
    Bytes rtp = Cat({Bytes{0x90, 0x60, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xAC, 0x00, 0x01}, structs});
    return Cat({Bytes{'$', 0, static_cast<std::uint8_t>(rtp.size() >> 8), static_cast<std::uint8_t>(rtp.size())}, rtp});
  };
  const Bytes header = FrameHeader({.tag = "MP4V"});
  struct Case {
    const char* name;
    Bytes stream;
    std::string error;
  };
  // A struct is a type byte, a length and its data. A length byte of 0x80 or more gives the number
  // of length bytes that follow: 0x84 announces four where two are left. The eight bytes after
  // 0x88 make 2^64 - 236, which would wrap a 64-bit sum of position and length and so slip past a
  // check made on that sum. A video_text struct that ends exactly at the packet's end is an
  // overrun too, as no app_data can follow it.
  const Case cases[] = {
      {"no interleave mark", Bytes{'#', 0, 0, 12, 0x80, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       "invalid RTP packet binary data interleaving"},
      {"shorter than the RTP header", Bytes{'$', 0, 0, 8, 0x80, 0x60, 0, 1, 0, 0, 0, 0},
       "received RTP packet of 8 bytes, shorter than its header"},
      {"RTP version 1", Bytes{'$', 0, 0, 12, 0x40, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       "only RTP version 2 is supported"},
      {"CSRC list beyond the packet", Bytes{'$', 0, 0, 12, 0x83, 0x60, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       "received RTP packet shorter than its contributing sources and extension"},
      {"unknown struct type", opening({0x00, 0x03, 0x05, 1, 2, 3, 4, 5}), "unsupported info struct type \x03"},
      {"length at the last byte", opening({0x01, 0x10}), "failed to get length for info struct 0 (app_data)"},
      {"long length cut", opening({0x01, 0x84, 0x00, 0x00}),
       "failed to get variable length for info struct 0 (app_data)"},
      {"app_data beyond the packet", opening(Cat({Bytes{0x01, 0x30}, header})), "overrun on info struct 0 (app_data)"},
      {"long length beyond any packet",
       opening(Cat({Bytes{0x01, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x14}, header})),
       "overrun on info struct 0 (app_data)"},
      {"video_text to the end", opening({0x02, 0x04, 1, 2, 3, 4}), "overrun on info struct 0 (video_text)"},
      {"second struct video_text to the end", opening({0x02, 0x01, 1, 0x02, 0x02, 1, 2}),
       "overrun on info struct 1 (video_text)"},
      {"only zero bytes", opening({0x00, 0x00, 0x00}), "failed to get info struct 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
    const FeedResult result = Feed(parser, Framing::kRtp, c.stream, 0);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.error, c.error);
  }

  // A video_text struct, zero padding and a long length in front of the app_data struct are read past.
  FramedStreamParser parser(kCodecMpeg4, kAudioCodecPcmu, nullptr);
  // The bytes read as padding, type 2 with three bytes of text, padding, then type 1 whose 0x81
  // says that one length byte follows: 20, the size of the header.
  Bytes stream = opening(Cat({Bytes{0x00, 0x02, 0x03, 'a', 'b', 'c', 0x00, 0x01, 0x81, 20}, header, Filler(6)}));
  // Index 5 is the second RTP byte behind the four bytes of interleaving. Without the marker the
  // single packet would wait for more and no frame would come out.
  stream[5] |= 0x80;  // marker
  const FeedResult result = Feed(parser, Framing::kRtp, stream, 0);
  ASSERT_FALSE(result.failed) << result.error;
  ASSERT_EQ(result.frames.size(), 1u);
  EXPECT_EQ(result.frames[0].payload, Filler(6));
}

}  // namespace
}  // namespace corvane::legacy::test
