/*
 * Checks the H.265 parameter set and slice header parser with sets taken from an encoder and with
 * bitstreams built bit by bit. NalWriter collects fields as single bits and packs them into a NAL
 * unit at the end; MakeSps and MakeVps use it to write sets in which a test picks the part it
 * cares about. A test calls Init on a fresh H265ParseState, feeds it sets and reads back the size,
 * the frame rate or the stored ids. Feeding order matters: a later set can replace the rate, and a
 * slice header needs a PPS stored before it.
 */
#include "rtsp/codecs/h265_bitstream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Parameter sets of a 320x240 clip at 25 fps made by an x265 encoder.
const Bytes kVps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00,
                    0x9e, 0x08, 0x00, 0x00, 0x03, 0x00, 0x00, 0x3c, 0x95, 0x98, 0x09};
const Bytes kSps = {0x42, 0x01, 0x01, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00, 0x9e, 0x08, 0x00, 0x00, 0x03, 0x00,
                    0x00, 0x3c, 0x90, 0x01, 0x41, 0x01, 0xe2, 0xcb, 0x2b, 0x34, 0x92, 0x65, 0x78, 0x0b, 0x70,
                    0x20, 0x20, 0x00, 0x40, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x06, 0x42};
const Bytes kPps = {0x44, 0x01, 0xc1, 0x72, 0x86, 0x0c, 0x46, 0x24};

// Writes bit fields and inserts the emulation prevention bytes a NAL unit
// needs.
class NalWriter {
 public:
  // The two-byte NAL header: a zero bit, six bits of type, a layer id of 0 and a temporal id plus
  // one of 1. Type 33 gives 0x42 0x01, the bytes kSps starts with.
  explicit NalWriter(std::uint8_t type) {
    Bits(0, 1);
    Bits(type, 6);
    Bits(0, 6);
    Bits(1, 3);
  }
  NalWriter& Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back((value >> i) & 1);
    return *this;
  }
  // Unsigned Exp-Golomb: value + 1 in binary, led by one zero fewer than it has digits. 4 becomes
  // 5 = 101b and is written as 00101. The sum is taken in 64 bits so that the largest 32-bit value
  // does not wrap to 0.
  NalWriter& Ue(std::uint32_t value) {
    const std::uint64_t v = std::uint64_t{value} + 1;
    int length = 0;
    while ((v >> length) > 1) ++length;
    Bits(0, length);
    return Bits(v, length + 1);
  }
  NalWriter& Se(std::int32_t value) { return Ue(value > 0 ? 2 * value - 1 : -2 * value); }
  // A profile_tier_level(1, 0) of Main profile, level 3.
  NalWriter& Ptl() { return Bits(0x01, 8).Bits(0x60000000, 32).Bits(0x9, 4).Bits(0, 43).Bits(0, 1).Bits(90, 8); }
  // Ends the unit with the stop bit and zeros up to a whole byte. It appends to bits_, so it may
  // be called once per writer.
  Bytes Done() {
    Bits(1, 1);
    while (bits_.size() % 8 != 0) bits_.push_back(0);
    Bytes out;
    int zeros = 0;
    for (std::size_t i = 0; i < bits_.size(); i += 8) {
      std::uint8_t byte = 0;
      for (int b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | bits_[i + b]);
      // Two zero bytes followed by a byte of 0 to 3 would look like a start code or an escape, so
      // a 3 goes between them: 00 00 01 becomes 00 00 03 01. The run restarts at 0, and a zero
      // byte written after the 3 counts as the first of a new run.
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
  std::vector<int> bits_;
};

// An SPS up to and including its short-term sets; `tail` writes what follows
// them.
template <typename Tail>
Bytes MakeSps(std::uint32_t id, std::uint32_t width, std::uint32_t height, Tail tail) {
  NalWriter w(33);
  w.Bits(0, 4).Bits(0, 3).Bits(1, 1).Ptl();
  w.Ue(id).Ue(1).Ue(width).Ue(height);
  // The window offsets count chroma units, which are two lines high in the 4:2:0 format chosen by
  // Ue(1) above, hence 4 for 8 lines.
  w.Bits(1, 1).Ue(0).Ue(0).Ue(0).Ue(4);  // conformance window: 8 bottom lines
  w.Ue(0).Ue(0).Ue(4);                   // bit depths, log2_max_pic_order_cnt_lsb_minus4
  // The 4 is max_dec_pic_buffering_minus1. It bounds the pictures a short-term set may hold, which
  // the case with 5 negative pictures below depends on.
  w.Bits(1, 1).Ue(4).Ue(2).Ue(0);        // sub-layer ordering
  w.Ue(0).Ue(3).Ue(0).Ue(3).Ue(0).Ue(0);
  w.Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(0, 1);  // scaling lists, amp, sao, pcm
  tail(w);
  return w.Done();
}

Bytes MakeVps(std::uint32_t num_units_in_tick, std::uint32_t time_scale) {
  NalWriter w(32);
  w.Bits(0, 4).Bits(3, 2).Bits(0, 6).Bits(0, 3).Bits(1, 1).Bits(0xFFFF, 16).Ptl();
  w.Bits(1, 1).Ue(4).Ue(2).Ue(0).Bits(0, 6).Ue(0);
  // The timing flag must be 1 for the two 32-bit fields to be present; the frame rate is
  // time_scale divided by num_units_in_tick.
  w.Bits(1, 1).Bits(num_units_in_tick, 32).Bits(time_scale, 32).Bits(0, 1).Ue(0);
  return w.Done();
}

TEST(H265ParseStateTest, ReadsEncoderParameterSets) {
  H265ParseState state;
  state.Init();
  // With no SPS stored the size reads 1x1, a value the damaged-input test uses to recognise an
  // untouched list.
  EXPECT_EQ(state.GetWidth(), 1u);
  EXPECT_EQ(state.GetHeight(), 1u);
  EXPECT_FALSE(state.HasVps(0));
  EXPECT_FALSE(state.HasSps(0));
  EXPECT_FALSE(state.HasPps(0));

  EXPECT_EQ(state.ParseVps(kVps.data(), static_cast<std::uint32_t>(kVps.size())), 0);
  EXPECT_EQ(state.ParseSps(kSps.data(), static_cast<std::uint32_t>(kSps.size())), 0u);
  EXPECT_EQ(state.ParsePps(kPps.data(), static_cast<std::uint32_t>(kPps.size())), 0);
  EXPECT_TRUE(state.HasVps(0));
  EXPECT_TRUE(state.HasSps(0));
  EXPECT_TRUE(state.HasPps(0));
  EXPECT_EQ(state.GetWidth(), 320u);
  EXPECT_EQ(state.GetHeight(), 240u);
  EXPECT_EQ(state.frame_rate, 25u);
}

TEST(H265ParseStateTest, SpsIdListAndUncroppedSize) {
  H265ParseState state;
  state.Init();
  const Bytes sps = MakeSps(1, 1920, 1088, [](NalWriter& w) { w.Ue(0).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1); });
  EXPECT_EQ(state.ParseSps(sps.data(), static_cast<std::uint32_t>(sps.size())), 1u);
  EXPECT_TRUE(state.HasSps(0));  // the default record at index 0
  EXPECT_TRUE(state.HasSps(1));
  // The size comes from the record at index 0, which is still the default one here, so storing id
  // 1 alone gives 0.
  EXPECT_EQ(state.GetWidth(), 0u);

  const Bytes sps0 = MakeSps(0, 1920, 1088, [](NalWriter& w) { w.Ue(0).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1); });
  EXPECT_EQ(state.ParseSps(sps0.data(), static_cast<std::uint32_t>(sps0.size())), 0u);
  EXPECT_EQ(state.GetWidth(), 1920u);
  // The conformance window would cut this to 1080 lines; the expected size is the coded one,
  // before cropping.
  EXPECT_EQ(state.GetHeight(), 1088u);
}

TEST(H265ParseStateTest, InterPredictedShortTermSetThenVuiTiming) {
  H265ParseState state;
  state.Init();
  const Bytes sps = MakeSps(0, 640, 480, [](NalWriter& w) {
    w.Ue(2);
    // Distances are coded as steps minus one: 0 gives -1, then 1 gives a step of 2 and so -3. Set
    // 0 has no prediction flag, since no set precedes it.
    w.Ue(2).Ue(1).Ue(0).Bits(1, 1).Ue(1).Bits(1, 1).Ue(0).Bits(0, 1);  // set 0: -1, -3 and +1
    w.Bits(1, 1).Bits(1, 1).Ue(0);                                     // set 1 from set 0, deltaRps -1
    // A predicted set carries one flag for each of the three pictures of its source and one more
    // for the source itself, so four. Reading three would shift all later fields and spoil the
    // timing checked below.
    for (int j = 0; j < 4; ++j) w.Bits(1, 1);
    w.Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(1, 1);  // long-term off, mvp, smoothing, VUI
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 3).Bits(0, 1);
    w.Bits(1, 1).Bits(1001, 32).Bits(30000, 32).Bits(0, 1).Bits(0, 1).Bits(0, 1);
  });
  EXPECT_EQ(state.ParseSps(sps.data(), static_cast<std::uint32_t>(sps.size())), 0u);
  // 30000 / 1001 is 29.97, and the fraction is dropped.
  EXPECT_EQ(state.frame_rate, 29u);
  EXPECT_EQ(state.GetWidth(), 640u);

  // A VPS with timing parsed afterwards replaces the rate.
  const Bytes vps = MakeVps(1, 25);
  state.ParseVps(vps.data(), static_cast<std::uint32_t>(vps.size()));
  EXPECT_EQ(state.frame_rate, 25u);
}

TEST(H265ParseStateTest, FrameRateRule) {
  struct Case {
    std::uint32_t num_units_in_tick, time_scale, rate;
  };
  // The division rounds down (60000 / 1001 = 59.94 gives 59), a result of 0 is raised to 1 (1 /
  // 2), and a tick of 0 units gives 30 instead of a division by zero.
  for (const Case c : {Case{1, 25, 25}, Case{2, 1, 1}, Case{0, 25, 30}, Case{1001, 60000, 59}}) {
    H265ParseState state;
    state.Init();
    const Bytes vps = MakeVps(c.num_units_in_tick, c.time_scale);
    state.ParseVps(vps.data(), static_cast<std::uint32_t>(vps.size()));
    EXPECT_EQ(state.frame_rate, c.rate) << c.num_units_in_tick << "/" << c.time_scale;
  }
}

TEST(H265ParseStateTest, PpsIndexAndSliceHeader) {
  H265ParseState state;
  state.Init();
  H265SliceHeader header;
  const Bytes slice = {0xc0, 0x00};
  // No PPS is stored yet, so the call returns 0. The first bit of 0xc0 is 1, and the flag still
  // reading 0 shows that the header was not filled.
  EXPECT_EQ(state.ParseSliceHeader(slice.data(), 2, 19, header), 0);
  EXPECT_EQ(header.first_slice_segment_in_pic_flag, 0);

  // An id is kept in eight bits: 300 - 256 = 44. This PPS announces 5 extra slice header bits and
  // pps0 below announces 2, so the number of reserved flags tells which one was used.
  const Bytes pps300 = NalWriter(34).Ue(300).Ue(0).Bits(0, 2).Bits(5, 3).Done();
  EXPECT_EQ(state.ParsePps(pps300.data(), static_cast<std::uint32_t>(pps300.size())), 44);
  EXPECT_FALSE(state.HasPps(300));
  EXPECT_TRUE(state.HasPps(44));
  const Bytes pps0 = NalWriter(34).Ue(0).Ue(0).Bits(0, 2).Bits(2, 3).Done();
  state.ParsePps(pps0.data(), static_cast<std::uint32_t>(pps0.size()));

  // IDR: first slice, no_output_of_prior_pics 1, pps id 5, two reserved bits 1
  // 0, slice_type 2.
  const Bytes idr_bytes = [] {
    NalWriter w(0);
    // Packed, the fields are 11 00110 10 011 and the stop bit, that is 0xCD 0x38.
    w.Bits(1, 1).Bits(1, 1).Ue(5).Bits(2, 2).Ue(2);
    // ParseSliceHeader gets the NAL type as an argument and its data begins after the NAL header,
    // so the two header bytes are cut off and the type given to the writer does not matter.
    Bytes b = w.Done();
    return Bytes(b.begin() + 2, b.end());
  }();
  EXPECT_EQ(state.ParseSliceHeader(idr_bytes.data(), static_cast<std::uint32_t>(idr_bytes.size()), 19, header), 1);
  EXPECT_EQ(header.first_slice_segment_in_pic_flag, 1);
  EXPECT_EQ(header.no_output_of_prior_pics_flag, 1);
  EXPECT_EQ(header.slice_pic_parameter_set_id, 5);
  EXPECT_EQ(header.slice_reserved_flag, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(header.slice_type, 2);

  // Trailing picture: no flag read, so the IDR's flag stays; slice_type 1 after
  // the two bits.
  const Bytes trail = [] {
    NalWriter w(0);
    w.Bits(1, 1).Ue(0).Bits(1, 2).Ue(1);
    Bytes b = w.Done();
    return Bytes(b.begin() + 2, b.end());
  }();
  EXPECT_EQ(state.ParseSliceHeader(trail.data(), static_cast<std::uint32_t>(trail.size()), 1, header), 1);
  EXPECT_EQ(header.no_output_of_prior_pics_flag, 1);
  EXPECT_EQ(header.slice_reserved_flag, (std::vector<std::uint8_t>{0, 1}));
  EXPECT_EQ(header.slice_type, 1);
  EXPECT_EQ(state.ParseSliceHeader(nullptr, 4, 1, header), 0);
}

// A cut or damaged set reads zeros from its end on; counts or ids beyond the
// standard's range end the parse with std::out_of_range and leave the SPS list
// as it was.
TEST(H265ParseStateTest, TruncatedAndGarbageInputsStayBounded) {
  // Tries each proper prefix of the SPS. A prefix may parse or throw, but after a throw the list
  // must still be empty, which shows as width 1.
  for (std::size_t cut = 0; cut < kSps.size(); ++cut) {
    H265ParseState state;
    state.Init();
    try {
      state.ParseSps(kSps.data(), static_cast<std::uint32_t>(cut));
    } catch (const std::out_of_range&) {
      EXPECT_EQ(state.GetWidth(), 1u) << cut;
    }
  }
  for (std::size_t cut = 0; cut < kVps.size(); ++cut) {
    H265ParseState state;
    state.Init();
    try {
      state.ParseVps(kVps.data(), static_cast<std::uint32_t>(cut));
    } catch (const std::out_of_range&) {
    }
    // kPps is shorter than kVps (8 bytes against 23), so the cut is capped to stay inside it.
    state.ParsePps(kPps.data(), static_cast<std::uint32_t>(std::min(cut, kPps.size())));
  }

  struct Case {
    const char* name;
    Bytes sps;
  };
  // The 17 bytes are the NAL header, one byte of ids and the 14 bytes of the profile and level, so
  // the next field would be the SPS id. The numeric cases sit one past their limits: ids end at
  // 15, short-term sets at 64 and long-term pictures at 32.
  const std::vector<Case> cases = {
      {"cut before the id", Bytes(kSps.begin(), kSps.begin() + 17)},
      {"all zero", Bytes(64, 0x00)},
      {"all ones", Bytes(64, 0xFF)},
      {"id 16", MakeSps(16, 64, 64, [](NalWriter& w) { w.Ue(0); })},
      {"65 short-term sets", MakeSps(0, 64, 64, [](NalWriter& w) { w.Ue(65); })},
      {"too many negative pictures", MakeSps(0, 64, 64, [](NalWriter& w) { w.Ue(1).Ue(5).Ue(0); })},
      {"33 long-term pictures", MakeSps(0, 64, 64, [](NalWriter& w) { w.Ue(0).Bits(1, 1).Ue(33); })},
  };
  for (const Case& c : cases) {
    H265ParseState state;
    state.Init();
    // A valid SPS goes in first, so that the width of 64 afterwards proves that the failed parse
    // did not replace record 0.
    const Bytes good = MakeSps(0, 64, 48, [](NalWriter& w) { w.Ue(0).Bits(0, 4); });
    state.ParseSps(good.data(), static_cast<std::uint32_t>(good.size()));
    EXPECT_THROW(state.ParseSps(c.sps.data(), static_cast<std::uint32_t>(c.sps.size())), std::out_of_range) << c.name;
    EXPECT_EQ(state.GetWidth(), 64u) << c.name;
    EXPECT_FALSE(state.HasSps(16)) << c.name;
  }

  // A VPS cut before vps_num_layer_sets_minus1 would otherwise loop 2^32 times.
  H265ParseState state;
  state.Init();
  const Bytes vps = MakeVps(1, 25);
  // The profile and level end at byte 21 (18 bytes of fields and three inserted 3s), so 20 bytes
  // stop just before the level and everything after it reads as zeros.
  EXPECT_THROW(state.ParseVps(vps.data(), 20), std::out_of_range);
}

}  // namespace
}  // namespace corvane
