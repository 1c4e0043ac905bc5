#include "rtsp/codecs/h264_bitstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parameter sets and slice starts of clips made by an x264 encoder from a 1920x1080 test pattern at 25 fps.
const Bytes kHighSps = {0x64, 0x00, 0x28, 0xac, 0xd9, 0x40, 0x78, 0x02, 0x27, 0xe5, 0xc0, 0x44, 0x00,
                        0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58};
const Bytes kBaselineSps = {0x42, 0xc0, 0x28, 0xd9, 0x00, 0x78, 0x02, 0x27, 0xe5, 0xc0, 0x44, 0x00, 0x00,
                            0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc9, 0x20};
const Bytes kPps = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};
const Bytes kIdrSlice = {0x65, 0x88, 0x84, 0x00, 0x2b, 0xff, 0xfe};
const Bytes kPSlice = {0x41, 0x9a, 0x38, 0x17, 0xe1, 0xd8, 0x43};

Bytes Unit(std::uint8_t header, const Bytes& payload) {
  Bytes unit = {0, 0, 0, 1, header};
  unit.insert(unit.end(), payload.begin(), payload.end());
  return unit;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

H264SpsInfo Parse(const Bytes& payload) {
  H264SpsInfo sps;
  sps.Init();
  H264BitReader reader;
  reader.Init(payload.data(), static_cast<std::uint32_t>(payload.size()));
  sps.ParseSps(reader);
  return sps;
}

// Writes the fields of a hand-made SPS, with emulation prevention bytes, for the cases no encoder makes.
class BitWriter {
 public:
  BitWriter& Bits(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
  }
  BitWriter& Ue(std::uint32_t value) {
    const std::uint64_t code = std::uint64_t{value} + 1;
    unsigned length = 0;
    while ((code >> length) > 1) ++length;
    return Bits(0, length).Bits(code, length + 1);
  }
  BitWriter& Se(std::int32_t value) {
    return Ue(value > 0 ? static_cast<std::uint32_t>(2 * value - 1) : static_cast<std::uint32_t>(-2 * value));
  }
  Bytes Finish() {
    Bits(1, 1);  // rbsp_stop_one_bit
    while (bits_.size() % 8 != 0) bits_.push_back(false);
    Bytes out;
    unsigned zeros = 0;
    for (std::size_t i = 0; i < bits_.size(); i += 8) {
      std::uint8_t byte = 0;
      for (std::size_t j = 0; j < 8; ++j) byte = static_cast<std::uint8_t>(byte << 1 | bits_[i + j]);
      if (zeros >= 2 && byte <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// A baseline SPS of 120 x 68 macroblocks cropped to 1920 x 1080, up to vui_parameters_present_flag.
BitWriter BaselineFields(std::uint32_t poc_type, std::uint32_t poc_cycle, bool vui) {
  BitWriter writer;
  writer.Bits(66, 8).Bits(0, 8).Bits(31, 8).Ue(0);  // profile, constraint flags, level, id
  writer.Ue(0).Ue(poc_type);                        // log2_max_frame_num_minus4, pic_order_cnt_type
  if (poc_type == 0) writer.Ue(2);
  if (poc_type == 1) {
    writer.Bits(0, 1).Se(-2).Se(3).Ue(poc_cycle);
    for (std::uint32_t i = 0; i < poc_cycle; ++i) writer.Se(static_cast<std::int32_t>(i) + 1);
  }
  writer.Ue(1).Bits(0, 1).Ue(119).Ue(67);  // max_num_ref_frames, gaps, size
  writer.Bits(1, 1).Bits(1, 1);            // frame_mbs_only_flag, direct_8x8_inference_flag
  writer.Bits(1, 1).Ue(0).Ue(0).Ue(0).Ue(4);
  writer.Bits(vui ? 1 : 0, 1);
  return writer;
}

// VUI with every dropped field present, then timing and optionally an HRD block.
void WriteVui(BitWriter& writer, std::uint32_t num_units_in_tick, std::uint32_t time_scale, bool fixed) {
  writer.Bits(1, 1).Bits(255, 8).Bits(16, 16).Bits(11, 16);  // extended sample aspect ratio
  writer.Bits(1, 1).Bits(1, 1);                              // overscan
  writer.Bits(1, 1).Bits(5, 3).Bits(0, 1).Bits(1, 1).Bits(0x010101, 24);
  writer.Bits(1, 1).Ue(1).Ue(1);  // chroma location
  writer.Bits(1, 1).Bits(num_units_in_tick, 32).Bits(time_scale, 32).Bits(fixed ? 1 : 0, 1);
}

TEST(H264BitReaderTest, ReadsBitsAcrossEmulationBytesAndTheEndOfData) {
  struct Step {
    bool single_bit;
    std::uint32_t count;
    std::uint32_t expected;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"emulation byte dropped", {0x00, 0x00, 0x03, 0x01}, {{false, 24, 0x000001}}},
      {"only the first of two 03", {0x00, 0x00, 0x03, 0x03, 0x01}, {{false, 32, 0x00000301}}},
      {"03 not behind two zeros kept", {0x00, 0x03, 0x00, 0x03}, {{false, 32, 0x00030003}}},
      {"nibbles of one byte", {0xA5}, {{false, 4, 0xA}, {false, 4, 0x5}}},
      {"cached bits at the end are returned", {0xA5}, {{false, 3, 0x5}, {false, 8, 0x05}}},
      {"short data gives what it has", {0xA5}, {{false, 12, 0xA5}, {false, 1, 0}}},
      {"bits one by one, zeros past the end",
       {0xA0},
       {{true, 1, 1}, {true, 1, 0}, {true, 1, 1}, {true, 1, 0}, {false, 4, 0}, {true, 1, 0}}},
      {"43 bits keep the low 32", {0xFF, 0xE0, 0x12, 0x34, 0x56, 0x78}, {{false, 43, 0x0091A2B3}}},
      {"zero bits", {0xFF}, {{false, 0, 0}, {false, 8, 0xFF}}},
      {"no data", {}, {{false, 32, 0}, {true, 1, 0}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    H264BitReader reader;
    reader.Init(test.bytes.data(), static_cast<std::uint32_t>(test.bytes.size()));
    for (const Step& step : test.steps) {
      EXPECT_EQ(step.single_bit ? reader.ReadBit() : reader.ReadBits(step.count), step.expected);
    }
  }
}

TEST(H264BitReaderTest, ReadsExpGolombCodes) {
  struct Case {
    Bytes bytes;
    std::uint32_t ue;
    std::int32_t se;
  };
  const Case cases[] = {
      {{0x80}, 0, 0},                                      // 1
      {{0x40}, 1, 1},                                      // 010
      {{0x60}, 2, -1},                                     // 011
      {{0x38}, 6, -3},                                     // 00111
      {{0x00, 0x01, 0xFF, 0xFF}, 65534, -32767},           // 15 zeros, 1, 15 ones
      {{0x00, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}, 0, 0},  // 32 zeros: the prefix shift wraps to 0
      {{0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0x80}, 4294967294u, -2147483647},  // 33 zeros stop the count
      {{}, 4294967295u, 0},                                                                // exhausted data
      {{0x00, 0x00}, 4294967295u, 0},                                                      // zeros that run off the end
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::PrintToString(test.bytes));
    H264BitReader reader;
    reader.Init(test.bytes.data(), static_cast<std::uint32_t>(test.bytes.size()));
    EXPECT_EQ(reader.ReadUe(), test.ue);
    reader.Init(test.bytes.data(), static_cast<std::uint32_t>(test.bytes.size()));
    EXPECT_EQ(reader.ReadSe(), test.se);
  }
}

TEST(H264SpsInfoTest, ParsesEncoderParameterSets) {
  const H264SpsInfo high = Parse(kHighSps);
  EXPECT_EQ(high.profile_idc, 100u);
  EXPECT_EQ(high.level_idc, 40u);
  EXPECT_EQ(high.chroma_format_idc, 1u);
  EXPECT_EQ(high.pic_width_in_mbs_minus1, 119u);
  EXPECT_EQ(high.frame_crop_bottom_offset, 4u);
  EXPECT_EQ(high.GetWidth(), 1920u);
  EXPECT_EQ(high.GetHeight(), 1080u);
  EXPECT_EQ(high.frame_rate, 25u);
  EXPECT_EQ(high.vui_parameters_present_flag, 1u);

  const H264SpsInfo baseline = Parse(kBaselineSps);
  EXPECT_EQ(baseline.profile_idc, 66u);
  EXPECT_EQ(baseline.constraint_set0_flag, 1u);
  EXPECT_EQ(baseline.constraint_set1_flag, 1u);
  EXPECT_EQ(baseline.chroma_format_idc, 0u);  // not read outside the high profiles
  EXPECT_EQ(baseline.GetWidth(), 1920u);
  EXPECT_EQ(baseline.GetHeight(), 1080u);
  EXPECT_EQ(baseline.frame_rate, 25u);
}

TEST(H264SpsInfoTest, FrameRateComesFromTimingAndOtherwiseKeepsItsValue) {
  BitWriter ntsc = BaselineFields(0, 0, true);
  WriteVui(ntsc, 1001, 60000, true);
  const H264SpsInfo sps = Parse(ntsc.Bits(0, 1).Finish());
  EXPECT_EQ(sps.frame_rate, 29u);
  EXPECT_EQ(sps.fixed_frame_rate, 1u);
  EXPECT_EQ(sps.GetHeight(), 1080u);

  H264SpsInfo kept;
  kept.Init();
  EXPECT_EQ(kept.GetWidth(), 16u);
  EXPECT_EQ(kept.GetHeight(), 16u);
  kept.frame_rate = 12;
  kept.sps_seen = 1;
  BitWriter no_ticks = BaselineFields(0, 0, true);
  WriteVui(no_ticks, 0, 60000, false);
  const Bytes payload = no_ticks.Bits(0, 1).Finish();
  H264BitReader reader;
  reader.Init(payload.data(), static_cast<std::uint32_t>(payload.size()));
  kept.ParseSps(reader);
  EXPECT_EQ(kept.frame_rate, 12u);
  EXPECT_EQ(kept.sps_seen, 1u);
  EXPECT_EQ(kept.GetWidth(), 1920u);

  BitWriter slow = BaselineFields(0, 0, true);
  WriteVui(slow, 1000, 1000, false);  // half a frame a second rounds to 1
  EXPECT_EQ(Parse(slow.Bits(0, 1).Finish()).frame_rate, 1u);
}

TEST(H264SpsInfoTest, PictureOrderCycleIsHeldToTheStandardsRange) {
  // Twenty offsets: the first sixteen are kept, the rest are read so the size still parses.
  const H264SpsInfo twenty = Parse(BaselineFields(1, 20, false).Finish());
  EXPECT_EQ(twenty.num_ref_frames_in_pic_order_cnt_cycle, 20u);
  EXPECT_EQ(twenty.offset_for_non_ref_pic, static_cast<std::uint32_t>(-2));
  EXPECT_EQ(twenty.offset_for_ref_frame[0], 1u);
  EXPECT_EQ(twenty.offset_for_ref_frame[15], 16u);
  EXPECT_EQ(twenty.GetWidth(), 1920u);
  EXPECT_EQ(twenty.GetHeight(), 1080u);

  EXPECT_EQ(Parse(BaselineFields(1, 255, false).Finish()).GetWidth(), 1920u);

  // A count beyond 255 (here 4294967294) ends the parse at once.
  BitWriter damaged;
  damaged.Bits(66, 8).Bits(0, 8).Bits(31, 8).Ue(0).Ue(0).Ue(1).Bits(0, 1).Se(0).Se(0).Ue(4294967294u);
  damaged.Ue(1).Bits(0, 1).Ue(119).Ue(67);
  const H264SpsInfo refused = Parse(damaged.Finish());
  EXPECT_EQ(refused.num_ref_frames_in_pic_order_cnt_cycle, 4294967294u);
  EXPECT_EQ(refused.pic_width_in_mbs_minus1, 0u);
}

TEST(H264SpsInfoTest, HrdCountIsHeldToTheStandardsRange) {
  for (const std::uint32_t cpb_cnt_minus1 : {0u, 31u, 32u, 4294967294u}) {
    SCOPED_TRACE(cpb_cnt_minus1);
    BitWriter writer = BaselineFields(0, 0, true);
    WriteVui(writer, 1, 50, true);
    writer.Bits(1, 1).Ue(cpb_cnt_minus1).Bits(0x34, 8);
    for (std::uint32_t i = 0; i <= cpb_cnt_minus1 && i < 40; ++i) writer.Ue(1000).Ue(2000).Bits(1, 1);
    const H264SpsInfo sps = Parse(writer.Bits(0xFFFFF, 20).Finish());
    EXPECT_EQ(sps.frame_rate, 25u);
    EXPECT_EQ(sps.GetWidth(), 1920u);
  }
}

TEST(H264SpsInfoTest, ReadsScalingListsInZigZagOrder) {
  BitWriter writer;
  writer.Bits(100, 8).Bits(0, 8).Bits(40, 8).Ue(0);
  writer.Ue(1).Ue(0).Ue(0).Bits(0, 1).Bits(1, 1);  // chroma 4:2:0, 8 bit, matrix present
  writer.Bits(1, 1).Se(-8);                        // list 0: use the default
  writer.Bits(1, 1).Se(1).Se(1).Se(-10);           // list 1: 9, 10, then 10 to the end
  for (int i = 2; i < 8; ++i) writer.Bits(0, 1);
  const H264SpsInfo sps = Parse(writer.Finish());
  EXPECT_EQ(sps.seq_scaling_list_present_flag[0], 1u);
  EXPECT_EQ(sps.use_default_scaling_matrix_4x4_flag[0], 1u);
  EXPECT_EQ(sps.scaling_list_4x4[0][15], 8u);
  EXPECT_EQ(sps.use_default_scaling_matrix_4x4_flag[1], 0u);
  EXPECT_EQ(sps.scaling_list_4x4[1][0], 9u);   // index 0
  EXPECT_EQ(sps.scaling_list_4x4[1][1], 10u);  // index 1
  EXPECT_EQ(sps.scaling_list_4x4[1][4], 10u);  // index 2: next scale 0 repeats the last
  EXPECT_EQ(sps.scaling_list_4x4[1][15], 10u);
  EXPECT_EQ(sps.seq_scaling_list_present_flag[2], 0u);
  EXPECT_EQ(sps.log2_max_frame_num_minus4, 0u);
}

TEST(H264FindStartCodeTest, FindsOnlyFourByteStartCodes) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::ptrdiff_t offset;  // of the returned pointer, -1 for null
    std::uint32_t remaining;
  };
  const Case cases[] = {
      {"four-byte code", {0x00, 0x00, 0x00, 0x01, 0x65}, 4, 1},
      {"three-byte code", {0x00, 0x00, 0x01, 0x65}, -1, 0},
      {"code at the end", {0x12, 0x00, 0x00, 0x00, 0x01}, 5, 0},
      {"leading zeros", {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41, 0x9a}, 6, 2},
      {"too short", {0x00, 0x00, 0x01}, -1, 0},
      {"none", {0x00, 0x00, 0x02, 0x01, 0x00, 0x01}, -1, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto remaining = static_cast<std::uint32_t>(test.bytes.size());
    const std::uint8_t* found = H264FindStartCode(test.bytes.data(), &remaining);
    EXPECT_EQ(found == nullptr ? -1 : found - test.bytes.data(), test.offset);
    EXPECT_EQ(remaining, test.remaining);
  }
}

TEST(H264SpsInfoTest, ProbeSliceReportsKeyFramesBehindAnSps) {
  struct Case {
    const char* name;
    Bytes stream;
    std::uint8_t result;
    std::uint32_t slice_type;  // 99 when none is stored
  };
  const Case cases[] = {
      {"SPS, PPS and IDR", Join({Unit(0x67, kHighSps), Unit(0x68, kPps), {0, 0, 0, 1}, kIdrSlice}), 1, 2},
      {"IDR without SPS", Join({{0, 0, 0, 1}, kIdrSlice}), 0, 2},
      {"P slice behind SPS", Join({Unit(0x67, kBaselineSps), {0, 0, 0, 1}, kPSlice}), 0, 0},
      {"three-byte code hides the slice", Join({Unit(0x67, kHighSps), {0, 0, 1}, kIdrSlice}), 0, 99},
      {"parameter sets only", Join({Unit(0x67, kHighSps), Unit(0x68, kPps)}), 0, 99},
      {"empty", {}, 0, 99},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    H264SpsInfo sps;
    sps.Init();
    std::uint32_t slice_type = 99;
    EXPECT_EQ(sps.ProbeSlice(test.stream.data(), static_cast<std::uint32_t>(test.stream.size()), &slice_type),
              test.result);
    EXPECT_EQ(slice_type, test.slice_type);
  }
}

// Damaged input must end in bounded time with bounded reads; run under a sanitizer to see the reads.
TEST(H264SpsInfoTest, SurvivesTruncatedAndGarbageInput) {
  const Bytes stream = Join({Unit(0x67, kHighSps), Unit(0x68, kPps), {0, 0, 0, 1}, kIdrSlice});
  for (std::size_t length = 0; length < stream.size(); ++length) {
    SCOPED_TRACE(length);
    const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(length));
    H264SpsInfo sps;
    sps.Init();
    std::uint32_t slice_type = 99;
    const std::uint8_t key = sps.ProbeSlice(cut.data(), static_cast<std::uint32_t>(cut.size()), &slice_type);
    // The IDR slice counts once its header byte is in; a missing slice_type reads as exhausted data.
    EXPECT_EQ(key, length > stream.size() - kIdrSlice.size() ? 1 : 0);
    if (length >= 6) {
      EXPECT_EQ(sps.profile_idc, 100u);
    }
  }
  struct Garbage {
    const char* name;
    Bytes bytes;
    std::uint8_t result;
  };
  const Garbage garbage[] = {
      {"all zeros", Bytes(64, 0x00), 0},
      {"all ones", Bytes(64, 0xFF), 0},
      {"SPS cut after the profile", {0x00, 0x00, 0x00, 0x01, 0x67, 0x64}, 0},
      {"SPS of zeros", Join({{0x00, 0x00, 0x00, 0x01, 0x67}, Bytes(40, 0x00)}), 0},
      {"SPS of ones", Join({{0x00, 0x00, 0x00, 0x01, 0x67}, Bytes(40, 0xFF)}), 0},
      {"damaged SPS before an IDR",
       Join({{0x00, 0x00, 0x00, 0x01, 0x67, 0x64}, Bytes(40, 0x00), {0x00, 0x00, 0x00, 0x01, 0x65, 0x88}}), 1},
  };
  for (const Garbage& test : garbage) {
    SCOPED_TRACE(test.name);
    H264SpsInfo sps;
    sps.Init();
    std::uint32_t slice_type = 99;
    EXPECT_EQ(sps.ProbeSlice(test.bytes.data(), static_cast<std::uint32_t>(test.bytes.size()), &slice_type),
              test.result);
  }
}

}  // namespace
}  // namespace corvane
