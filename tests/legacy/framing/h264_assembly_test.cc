// H.264 frames as the legacy streams assemble them: Annex-B NAL units, fragmentation units joined, pictures
// of several slices kept whole, and the parameter sets in front of key frames only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

using Chunk = FramedStreamParser::Chunk;

// The start code put before each unit of an assembled frame; it adds 4 bytes to every length
// counted below.
const Bytes kStart = {0, 0, 0, 1};
const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0x95};
const Bytes kPps = {0x68, 0xCE, 0x38, 0x80};
const Bytes kIdr = {0x65, 0x88, 0x84, 0x21};
const Bytes kIdr2 = {0x65, 0xB8, 0x00, 0x07};
const Bytes kSlice = {0x41, 0x9A, 0x02, 0x03};
const Bytes kSei = {0x06, 0x05, 0x01, 0x02};
const Bytes kDelimiter = {0x09, 0xF0};

// Builds a fragment as RTP carries it. The first byte holds the reference bits and the second the
// start bit, the end bit and the unit type. The parser has to rebuild the unit's header from both:
// 0x7C & 0xE0 is 0x60, which with type 5 gives 0x65 and with type 1 gives 0x61.
Bytes Fu(std::uint8_t type, bool start, bool end, const Bytes& data) {
  return Cat({Bytes{0x7C, static_cast<std::uint8_t>((start ? 0x80 : 0) | (end ? 0x40 : 0) | type)}, data});
}

// One frame whose first piece carries the header; the pieces are the NAL units as they arrived.
Bytes Assemble(FramedStreamParser& parser, const std::vector<Bytes>& nals, std::uint32_t flags = 0) {
  std::vector<Bytes> pieces = nals;
  // The list must not be empty, since the frame header is put in front of its first unit.
  pieces.front() = Cat({FrameHeader({.tag = "H264", .flags = flags}), nals.front()});
  std::vector<Chunk> chunks(pieces.begin(), pieces.end());
  std::string error;
  EXPECT_TRUE(parser.ProcessFrame(chunks, true, 0, error, true)) << error;
  const FrameRecord& frame = parser.frame();
  // Copied out, so the result does not depend on what the parser does with its buffer for the next
  // frame.
  return Bytes(frame.payload, frame.payload + frame.payloadLength);
}

TEST(H264AssemblyTest, FramesAreAnnexBWithTheSetsBeforeKeyFramesOnly) {
  struct Case {
    const char* name;
    std::vector<Bytes> nals;
    Bytes frame;
  };
  // A slice of type 1 makes the frame go out without the sets, even when they arrived with it. A
  // fragment counts only after one with the start bit, so the stray ones before the start and
  // after the end are dropped, and a second start bit opens a new unit with its own start code.
  const Case cases[] = {
      {"sets and IDR", {kSps, kPps, kIdr}, Cat({kStart, kSps, kStart, kPps, kStart, kIdr})},
      {"a set sent twice is kept once", {kSps, kSps, kPps, kIdr}, Cat({kStart, kSps, kStart, kPps, kStart, kIdr})},
      {"P slice leaves the sets out", {kSps, kPps, kSlice}, Cat({kStart, kSlice})},
      {"SEI and delimiter are not part of it", {kDelimiter, kSei, kSlice}, Cat({kStart, kSlice})},
      {"IDR in three fragments",
       {kSps, kPps, Fu(5, true, false, {1, 2}), Fu(5, false, false, {3, 4}), Fu(5, false, true, {5})},
       Cat({kStart, kSps, kStart, kPps, kStart, Bytes{0x65, 1, 2, 3, 4, 5}})},
      {"two IDR slices, sets once",
       {kSps, kPps, kIdr, kIdr2},
       Cat({kStart, kSps, kStart, kPps, kStart, kIdr, kStart, kIdr2})},
      {"two fragmented slices each open on their start bit",
       {kSps, Fu(5, true, false, {1}), Fu(5, false, true, {2}), Fu(5, true, false, {3}), Fu(5, false, true, {4})},
       Cat({kStart, kSps, kStart, Bytes{0x65, 1, 2}, kStart, Bytes{0x65, 3, 4}})},
      {"fragment without its start is dropped",
       {Fu(1, false, false, {9, 9}), Fu(1, true, false, {1}), Fu(1, false, true, {2}), Fu(1, false, true, {8})},
       Cat({kStart, Bytes{0x61, 1, 2}})},
      {"fragment header keeps the reference bits", {Fu(1, true, true, {7})}, Cat({kStart, Bytes{0x61, 7}})},
      {"cut units are skipped", {Bytes{}, Bytes{0x7C}, kSlice}, Cat({kStart, kSlice})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case, because sets left over from one would appear in the next key
    // frame.
    FramedStreamParser parser(kCodecH264, kAudioCodecPcmu, nullptr);
    EXPECT_EQ(Assemble(parser, c.nals), c.frame);
  }
}

TEST(H264AssemblyTest, SetsWaitForTheNextPictureAndAreUsedOnce) {
  FramedStreamParser parser(kCodecH264, kAudioCodecPcmu, nullptr);
  EXPECT_TRUE(Assemble(parser, {kSps, kPps}).empty()) << "a frame of sets only";
  EXPECT_EQ(parser.frameLength(), 0u);
  // 5 + 4 bytes of sets and two start codes of 4 make 17: the store counts the sets as they will
  // stand in the frame.
  EXPECT_EQ(parser.parameterSets().total(), kSps.size() + kPps.size() + 8);

  EXPECT_EQ(Assemble(parser, {kIdr}), Cat({kStart, kSps, kStart, kPps, kStart, kIdr}));
  EXPECT_EQ(parser.parameterSets().total(), 0u) << "the picture used them";
  // Using the sets empties the store, so a key frame that brings none goes out bare.
  EXPECT_EQ(Assemble(parser, {kIdr}), Cat({kStart, kIdr})) << "no sets came since";
}

TEST(H264AssemblyTest, ParameterSetStoreRefusesWhatNoFrameCouldHold) {
  ParameterSetStore store(16);
  EXPECT_TRUE(store.Store(kSps));  // 9 bytes
  EXPECT_TRUE(store.Store(kSps)) << "an identical set takes no room";
  // The refusal must leave the first set and the total of 9 untouched.
  EXPECT_FALSE(store.Store(kPps)) << "9 + 8 would pass 16";
  EXPECT_EQ(store.total(), 9u);
  ASSERT_EQ(store.sets().size(), 1u);
  EXPECT_EQ(store.sets()[0], Cat({kStart, kSps}));
}

TEST(H264AssemblyTest, FrameBeyondTheBufferIsAStreamError) {
  FramedStreamParser parser(kCodecH264, kAudioCodecPcmu, nullptr);
  // Pieces of up to 64 KiB, as RTP packets bring them: 70 of them pass 4 MiB.
  std::vector<Bytes> pieces;
  pieces.push_back(Cat({FrameHeader({.tag = "H264"}), Fu(5, true, false, Bytes(60000, 0xAA))}));
  // With the first piece that makes 71 times 60000, or 4260000 bytes, against the 4194304 of 4
  // MiB; the 70th piece is the one that no longer fits. No piece has the end bit, so the size
  // alone has to raise the error.
  for (int i = 0; i < 70; ++i) pieces.push_back(Fu(5, false, false, Bytes(60000, 0xAA)));
  std::vector<Chunk> chunks(pieces.begin(), pieces.end());
  std::string error;
  EXPECT_FALSE(parser.ProcessFrame(chunks, true, 0, error, true));
  EXPECT_EQ(error, "received frame larger than the frame buffer");
  // The part that did fit is not offered as a frame.
  EXPECT_EQ(parser.frameLength(), 0u);
}

}  // namespace
}  // namespace corvane::legacy::test
