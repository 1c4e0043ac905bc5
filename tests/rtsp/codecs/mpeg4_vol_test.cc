/*
 * Checks the MPEG-4 bit reader on a few known bytes, then the video object layer parser on headers
 * that VolHeader writes from a set of fields. The parser cases change single fields to move, add
 * or remove the ones behind them. The last test cuts one header at each length and compares the
 * result with the same bytes followed by zeros.
 */
#include "rtsp/codecs/mpeg4_vol.h"

#include <gtest/gtest.h>

#include "rtsp/codecs/mpeg4_vol_writer.h"

namespace corvane::test {
namespace {

TEST(Mpeg4BitReaderTest, ReadsMostSignificantFirstAndZerosPastTheEnd) {
  const std::uint8_t bytes[] = {0xA5, 0x3C, 0xFF};
  ipcam::Mpeg4BitReader reader;
  reader.Reset(bytes);
  EXPECT_EQ(reader.ReadBits(3), 0b101u);
  EXPECT_EQ(reader.ReadBits(9), 0b001010011u) << "the cached bits first, then the next byte";
  reader.SkipBits(2);
  // Two zero bits are left of 0x3C, and the first two ones of 0xFF complete the four.
  EXPECT_EQ(reader.ReadBits(4), 0b0011u);
  EXPECT_EQ(reader.ReadBits(12), 0xFC0u) << "six bits left, then zeros";
  EXPECT_EQ(reader.ReadBits(32), 0u);

  reader.Reset(bytes);
  reader.SkipBits(1000);
  EXPECT_EQ(reader.ReadBits(8), 0u);
  reader.Reset(bytes);
  reader.SkipBits(12);
  EXPECT_EQ(reader.ReadBits(4), 0xCu);
  reader.Reset(bytes);
  // The 40 bits are A5 3C FF and two zero bytes; the leading A5 drops out.
  EXPECT_EQ(reader.ReadBits(40), 0x3CFF0000u) << "more than 32 bits: the low 32";
}

TEST(ParseMpeg4VolTest, ReadsThePictureSizeAndTiming) {
  const struct {
    const char* name;
    VolFields fields;
    // The increment takes the fewest bits, at least 1 and at most 16, whose power of two reaches
    // the resolution: 5 for 30 (32), 15 for 30000 (32768). Without a fixed rate the increment
    // stays 0, but the bit count is still worked out.
    ipcam::Mpeg4Vol expected;  // width, height, resolution, fixed increment, increment bits
  } cases[] = {
      {"simple layer, 30 a second", {}, {352, 288, 30, 1, 5}},
      {"NTSC timing",
       {.resolution = 30000, .fixed_increment = 1001, .width = 720, .height = 480},
       {720, 480, 30000, 1001, 15}},
      {"no fixed rate", {.fixed_rate = false, .width = 1920, .height = 1088}, {1920, 1088, 30, 0, 5}},
      {"resolution 1 takes one increment bit", {.resolution = 1, .fixed_increment = 1}, {352, 288, 1, 1, 1}},
      {"resolution 65535", {.resolution = 65535, .fixed_increment = 2002}, {352, 288, 65535, 2002, 16}},
      {"identifier, extended aspect ratio, control and VBV parameters",
       {.identifier = true, .verid = 2, .aspect_ratio = 15, .control_parameters = true, .vbv_parameters = true},
       {352, 288, 30, 1, 5}},
      {"fine granularity scalable stops at once", {.type = 18}, {0, 0, 0, 0, 0}},
      {"grey-scale shape without identifier stops", {.shape = 3}, {0, 0, 0, 0, 0}},
      {"grey-scale shape of version 1 goes on to the timing", {.identifier = true, .shape = 3}, {0, 0, 30, 1, 5}},
      {"binary shape has no size", {.shape = 1, .resolution = 25}, {0, 0, 25, 1, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ipcam::Mpeg4Vol vol = ipcam::ParseMpeg4Vol(VolHeader(c.fields));
    EXPECT_EQ(vol.width, c.expected.width);
    EXPECT_EQ(vol.height, c.expected.height);
    EXPECT_EQ(vol.time_increment_resolution, c.expected.time_increment_resolution);
    EXPECT_EQ(vol.fixed_time_increment, c.expected.fixed_time_increment);
    EXPECT_EQ(vol.increment_bits, c.expected.increment_bits);
  }
}

TEST(ParseMpeg4VolTest, ACutHeaderReadsAsIfZerosFollowed) {
  // Odd sizes, so that the size's last bits are ones and a cut shows.
  const std::vector<std::uint8_t> vol = VolHeader({.width = 351, .height = 287});
  // Runs from the empty input up to and including the whole header.
  for (std::size_t size = 0; size <= vol.size(); ++size) {
    SCOPED_TRACE(size);
    // Exactly `size` bytes, so that a read beyond them is caught by the sanitizers.
    const std::vector<std::uint8_t> cut(vol.begin(), vol.begin() + static_cast<std::ptrdiff_t>(size));
    std::vector<std::uint8_t> padded = cut;
    padded.resize(std::max<std::size_t>(size, 4) + 16, 0);
    const ipcam::Mpeg4Vol from_cut = ipcam::ParseMpeg4Vol(cut);
    const ipcam::Mpeg4Vol from_padded = ipcam::ParseMpeg4Vol(padded);
    EXPECT_EQ(from_cut.width, from_padded.width);
    EXPECT_EQ(from_cut.height, from_padded.height);
    EXPECT_EQ(from_cut.time_increment_resolution, from_padded.time_increment_resolution);
    EXPECT_EQ(from_cut.fixed_time_increment, from_padded.fixed_time_increment);
    // Holds in both directions. The header is 104 bits, 13 bytes, and its last byte carries the
    // five low bits of the height, so 12 bytes already read as 256 instead of 287.
    EXPECT_EQ(from_cut.height == 287, size == vol.size());
  }
}

}  // namespace
}  // namespace corvane::test
