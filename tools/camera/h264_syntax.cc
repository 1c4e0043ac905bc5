/*
 * Reads the few SPS and slice header fields that put pictures in order and give the clip its rate.
 * Both readers skip the NAL header byte and pull fields from a BitReader strictly in syntax order,
 * so a field of no interest still has to be read to reach the next one. The SPS result steers the
 * slice reader, because it decides which slice fields exist and how wide they are. Running out of
 * bits sets a lasting failure mark, which the readers test at a few points instead of after each
 * read.
 */
#include "camera/h264_syntax.h"

#include <numeric>
#include <vector>

namespace corvane::camera_sim {
namespace {

constexpr int kIdrSlice = 5;

// Reads the bits of an RBSP: emulation prevention bytes (00 00 03) are dropped as the bits are read.
class BitReader {
 public:
  // Copies the payload without the inserted bytes: 00 00 03 01 becomes 00 00 01. The zero count
  // restarts after a dropped 3, so zeros on either side of it are not counted together.
  explicit BitReader(std::string_view payload) {
    int zeros = 0;
    for (const char c : payload) {
      const auto byte = static_cast<unsigned char>(c);
      if (zeros >= 2 && byte == 3) {
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      bytes_.push_back(byte);
    }
  }

  bool failed() const { return failed_; }

  // Most significant bit first, for a count of up to 32. Past the end it returns 0, which looks
  // like a real value, so callers check failed() before they rely on a result.
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
      ++position_;
    }
    return value;
  }
  bool Flag() { return Bits(1) != 0; }

  // Counts the zeros ahead of the first 1, then reads as many bits again: 00101 has two zeros, so
  // 3 plus the bits 01 gives 4. At most 31 zeros are accepted, which keeps the result within 32
  // bits.
  std::uint32_t Unsigned() {  // ue(v)
    int zeros = 0;
    while (!failed_ && Bits(1) == 0) {
      if (++zeros > 31) failed_ = true;
    }
    if (failed_) return 0;
    return ((std::uint32_t{1} << zeros) - 1) + Bits(zeros);
  }
  void SkipSigned() { Unsigned(); }  // se(v) has the same length

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// Profiles whose SPS holds the chroma format, bit depths and scaling lists (ITU-T H.264 section 7.3.2.1.1).
bool HasChromaFormat(std::uint32_t profile) {
  for (const std::uint32_t high : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u}) {
    if (profile == high) return true;
  }
  return false;
}

// The coefficients are not kept, but each code decides whether another follows, so the list has to
// be followed to find its end. From the start value 8, code 16 is delta -8 and makes next 0; no
// further codes are read for this list.
void SkipScalingList(BitReader& reader, int size) {
  int last = 8;
  int next = 8;
  for (int j = 0; j < size && !reader.failed(); ++j) {
    if (next != 0) {
      const std::uint32_t code = reader.Unsigned();
      // Signed mapping: codes 1, 2, 3, 4 stand for 1, -1, 2, -2.
      const int delta = (code & 1) != 0 ? static_cast<int>((code + 1) / 2) : -static_cast<int>(code / 2);
      next = (last + delta + 256) % 256;
    }
    if (next != 0) last = next;
  }
}

// Sets frame_rate only when the timing is present and plausible; otherwise the other fields stay
// usable and the rate stays empty.
bool ReadTiming(BitReader& reader, SequenceFields& fields) {
  if (!reader.Flag()) return true;                              // vui_parameters_present_flag
  // The two conditions are read in order: the 8 bits exist only after a set flag, and the 32 bits
  // only after the value 255.
  if (reader.Flag() && reader.Bits(8) == 255) reader.Bits(32);  // aspect ratio, Extended_SAR
  if (reader.Flag()) reader.Flag();                             // overscan
  if (reader.Flag()) {                                          // video signal type
    reader.Bits(4);
    if (reader.Flag()) reader.Bits(24);  // colour description
  }
  if (reader.Flag()) {  // chroma location
    reader.Unsigned();
    reader.Unsigned();
  }
  if (!reader.Flag()) return true;  // timing_info_present_flag
  const std::uint32_t units_in_tick = reader.Bits(32);
  const std::uint32_t time_scale = reader.Bits(32);
  // The upper limit keeps the doubling below within 32 bits.
  if (reader.failed() || units_in_tick == 0 || units_in_tick > 0x7fffffff) return true;
  // A frame lasts two ticks (section E.2.1).
  const std::uint32_t ticks = 2 * units_in_tick;
  // For 1001 units and a time scale of 60000, ticks is 2002 and the common divisor 2, which gives
  // 30000 pictures in 1001 seconds. A time scale of 0 reduces to 0 in 1 and fails the test below.
  const std::uint32_t common = std::gcd(time_scale, ticks);
  const FrameRate rate{time_scale / common, ticks / common};
  if (rate.pictures >= rate.seconds && rate.pictures / rate.seconds <= kMaxPicturesPerSecond && rate.seconds <= 1001) {
    fields.frame_rate = rate;
  }
  return true;
}

}  // namespace

// Section 7.3.2.1.1.
std::optional<SequenceFields> ReadSequenceFields(std::string_view sps) {
  if (sps.size() < 2) return std::nullopt;
  BitReader reader(sps.substr(1));
  SequenceFields fields;
  const std::uint32_t profile = reader.Bits(8);
  reader.Bits(16);    // constraint flags, level
  reader.Unsigned();  // seq_parameter_set_id
  if (HasChromaFormat(profile)) {
    const std::uint32_t chroma_format = reader.Unsigned();
    if (chroma_format == 3) fields.separate_colour_plane = reader.Flag();
    reader.Unsigned();    // bit_depth_luma_minus8
    reader.Unsigned();    // bit_depth_chroma_minus8
    reader.Flag();        // qpprime_y_zero_transform_bypass_flag
    if (reader.Flag()) {  // seq_scaling_matrix_present_flag
      // Chroma format 3 has twelve lists, the others eight; the first six hold 16 coefficients,
      // the rest 64.
      for (int i = 0; i < (chroma_format == 3 ? 12 : 8) && !reader.failed(); ++i) {
        if (reader.Flag()) SkipScalingList(reader, i < 6 ? 16 : 64);
      }
    }
  }
  fields.frame_num_bits = static_cast<int>(reader.Unsigned()) + 4;
  fields.order_type = reader.Unsigned();
  if (fields.order_type == 0) {
    fields.order_lsb_bits = static_cast<int>(reader.Unsigned()) + 4;
  } else if (fields.order_type == 1) {
    reader.Flag();
    reader.SkipSigned();
    reader.SkipSigned();
    const std::uint32_t cycle = reader.Unsigned();
    if (cycle > 255) return std::nullopt;
    for (std::uint32_t i = 0; i < cycle; ++i) reader.SkipSigned();
  }
  // The standard limits both widths to 16 bits.
  if (reader.failed() || fields.frame_num_bits > 16 || fields.order_lsb_bits > 16) return std::nullopt;
  reader.Unsigned();  // max_num_ref_frames
  reader.Flag();      // gaps_in_frame_num_value_allowed_flag
  reader.Unsigned();  // pic_width_in_mbs_minus1
  reader.Unsigned();  // pic_height_in_map_units_minus1
  fields.frame_mbs_only = reader.Flag();
  if (!fields.frame_mbs_only) reader.Flag();  // mb_adaptive_frame_field_flag
  reader.Flag();                              // direct_8x8_inference_flag
  if (reader.Flag()) {                        // frame_cropping_flag
    for (int i = 0; i < 4; ++i) reader.Unsigned();
  }
  // Checked before the timing is read, so that an SPS cut off in its VUI still yields the slice
  // header fields.
  if (reader.failed()) return std::nullopt;
  ReadTiming(reader, fields);
  return fields;
}

// Section 7.3.3.
SliceFields ReadSliceFields(std::string_view slice, const SequenceFields& sequence) {
  SliceFields fields;
  if (slice.size() < 2) return fields;
  BitReader reader(slice.substr(1));
  reader.Unsigned();  // first_mb_in_slice
  const std::uint32_t slice_type = reader.Unsigned() % 5;
  if (reader.failed()) return fields;
  fields.type = slice_type == 0 || slice_type == 3 ? PictureType::kP
                : slice_type == 1                  ? PictureType::kB
                                                   : PictureType::kI;
  reader.Unsigned();  // pic_parameter_set_id
  if (sequence.separate_colour_plane) reader.Bits(2);
  reader.Bits(sequence.frame_num_bits);
  if (!sequence.frame_mbs_only && reader.Flag()) reader.Flag();  // field_pic_flag, bottom_field_flag
  if ((static_cast<unsigned char>(slice[0]) & 0x1f) == kIdrSlice) reader.Unsigned();  // idr_pic_id
  if (sequence.order_type != 0) return fields;
  const std::uint32_t lsb = reader.Bits(sequence.order_lsb_bits);
  // An exhausted reader returns 0, which would pass for a valid count, so the field stays empty
  // instead.
  if (!reader.failed()) fields.order_lsb = lsb;
  return fields;
}

}  // namespace corvane::camera_sim
