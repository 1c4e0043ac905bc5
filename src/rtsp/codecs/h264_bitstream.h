// Reading the bit fields of H.264 (ITU-T H.264) NAL units: the bit reader that the H.264 and H.265 parsers
// share, the sequence parameter set, the four-byte start-code search and the slice probe.
//
// Reading never fails. Past the end of the data `ReadBit` gives zeros and `ReadBits` returns the bits it
// found, so a short or damaged unit yields zeros or partial values, never a read out of bounds. Counts that
// an SPS declares are held to the standard's range, so a damaged SPS cannot make the parser loop long.
// Nothing here throws or allocates. The reader does not own its bytes; they must outlive it.
#ifndef CORVANE_RTSP_CODECS_H264_BITSTREAM_H_
#define CORVANE_RTSP_CODECS_H264_BITSTREAM_H_

#include <cstdint>

namespace corvane {

// Reads bits most significant first and drops the emulation prevention byte of every 00 00 03.
class H264BitReader {
 public:
  void Init(const std::uint8_t* data, std::uint32_t size) noexcept;

  // The next byte as it stands (no emulation rule), shifted into the window; 0 at the end of the data.
  std::uint8_t NextByte() noexcept;
  // n bits; n may exceed 32, in which case all n are consumed and the low 32 bits returned. When the data
  // ends first, the value of the bits read so far.
  std::uint32_t ReadBits(std::uint32_t n) noexcept;
  std::uint32_t ReadBit() noexcept;
  // ue(v) and se(v); 4294967295 (and 0 for se) on exhausted data.
  std::uint32_t ReadUe() noexcept;
  std::int32_t ReadSe() noexcept;

 private:
  // The next byte of the payload, with an emulation prevention byte left out.
  std::uint8_t LoadByte() noexcept;

  const std::uint8_t* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t position_ = 0;
  std::uint32_t cached_value_ = 0;
  std::uint32_t cached_count_ = 0;
  std::uint32_t window_ = 0xFFFFFF;  // the last three loaded bytes, newest in bits 16-23
};

// The H.265 parsers read their fields the same way.
using H265BitReader = H264BitReader;

// The fields of the last parsed SPS, named as in seq_parameter_set_data().
struct H264SpsInfo {
  static constexpr std::uint32_t kMaxCpbCntMinus1 = 31;
  static constexpr std::uint32_t kMaxRefFramesInPocCycle = 255;
  static constexpr std::uint32_t kStoredRefFrameOffsets = 16;

  void Init() noexcept;
  // Reads seq_parameter_set_data() from a reader placed after the NAL header byte. The SPS-seen flag, the
  // frame rate and the fixed-rate flag keep their values from earlier SPSs.
  void ParseSps(H264BitReader& reader) noexcept;
  // The cropped size; the crop unit is always 2 and a field-coded stream reports half its frame height.
  std::uint32_t GetWidth() const noexcept;
  std::uint32_t GetHeight() const noexcept;
  // Walks the units of an Annex-B buffer, parsing each SPS, up to the first slice: stores its slice_type
  // mod 5 and returns the SPS-seen flag for an IDR slice, 0 for any other slice or without one.
  std::uint8_t ProbeSlice(const std::uint8_t* data, std::uint32_t length, std::uint32_t* slice_type) noexcept;

  std::uint32_t profile_idc;
  std::uint32_t constraint_set0_flag;
  std::uint32_t constraint_set1_flag;
  std::uint32_t constraint_set2_flag;
  std::uint32_t constraint_set3_flag;
  std::uint32_t reserved_four_bits;  // constraint_set4/5 and the reserved zero bits, as one value
  std::uint32_t level_idc;
  std::uint32_t seq_parameter_set_id;
  std::uint32_t chroma_format_idc;
  std::uint32_t separate_colour_plane_flag;
  std::uint32_t bit_depth_luma_minus8;
  std::uint32_t bit_depth_chroma_minus8;
  std::uint32_t qpprime_y_zero_transform_bypass_flag;
  std::uint32_t seq_scaling_matrix_present_flag;
  std::uint32_t seq_scaling_list_present_flag[12];
  std::uint32_t scaling_list_4x4[6][16];
  std::uint32_t scaling_list_8x8[6][64];
  std::uint8_t use_default_scaling_matrix_4x4_flag[6];
  std::uint8_t use_default_scaling_matrix_8x8_flag[6];
  std::uint32_t log2_max_frame_num_minus4;
  std::uint32_t pic_order_cnt_type;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4;
  std::uint32_t delta_pic_order_always_zero_flag;
  std::uint32_t offset_for_non_ref_pic;
  std::uint32_t offset_for_top_to_bottom_field;
  std::uint32_t num_ref_frames_in_pic_order_cnt_cycle;
  std::uint32_t offset_for_ref_frame[kStoredRefFrameOffsets];
  std::uint32_t max_num_ref_frames;
  std::uint32_t gaps_in_frame_num_value_allowed_flag;
  std::uint32_t pic_width_in_mbs_minus1;
  std::uint32_t pic_height_in_map_units_minus1;
  std::uint32_t frame_mbs_only_flag;
  std::uint32_t mb_adaptive_frame_field_flag;
  std::uint32_t direct_8x8_inference_flag;
  std::uint32_t frame_cropping_flag;
  std::uint32_t frame_crop_left_offset;
  std::uint32_t frame_crop_right_offset;
  std::uint32_t frame_crop_top_offset;
  std::uint32_t frame_crop_bottom_offset;
  std::uint32_t vui_parameters_present_flag;

  std::uint8_t sps_seen;
  std::uint32_t frame_rate;
  std::uint32_t fixed_frame_rate;
};

// Finds the next 00 00 00 01 and returns the byte behind it, with *remaining cut to the bytes after it;
// null, with *remaining 0, when there is none. Three-byte start codes are not found.
const std::uint8_t* H264FindStartCode(const std::uint8_t* data, std::uint32_t* remaining) noexcept;

}  // namespace corvane

#endif  // CORVANE_RTSP_CODECS_H264_BITSTREAM_H_
