#include "rtsp/codecs/h264_bitstream.h"

#include <algorithm>

namespace corvane {
namespace {

constexpr std::uint32_t kEmulationWindow = 0x030000;  // the last three loaded bytes were 00 00 03

// Raster positions of the frame zig-zag scan, by coefficient index.
constexpr std::uint8_t kZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr std::uint8_t kZigZag8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The profiles whose SPS carries the chroma format, bit depths and scaling matrices.
bool HasChromaFields(std::uint32_t profile_idc) {
  return profile_idc == 100 || profile_idc == 110 || profile_idc == 122 || profile_idc == 144;
}

// scaling_list() of ITU-T H.264 7.3.2.1.1.1.
void ReadScalingList(H264BitReader& reader, std::uint32_t* list, const std::uint8_t* scan, std::uint32_t size,
                     std::uint8_t* use_default) {
  std::uint32_t last_scale = 8;
  std::uint32_t next_scale = 8;
  for (std::uint32_t j = 0; j < size; ++j) {
    if (next_scale != 0) {
      const auto delta_scale = static_cast<std::uint32_t>(reader.ReadSe());
      next_scale = (last_scale + delta_scale + 256) % 256;  // exact in wrapping 32-bit arithmetic
      *use_default = (j == 0 && next_scale == 0) ? 1 : 0;
    }
    list[scan[j]] = next_scale == 0 ? last_scale : next_scale;
    last_scale = list[scan[j]];
  }
}

}  // namespace

void H264BitReader::Init(const std::uint8_t* data, std::uint32_t size) noexcept {
  data_ = data;
  size_ = data == nullptr ? 0 : size;
  position_ = 0;
  cached_value_ = 0;
  cached_count_ = 0;
  window_ = 0xFFFFFF;
}

std::uint8_t H264BitReader::NextByte() noexcept {
  if (position_ >= size_) return 0;
  const std::uint8_t byte = data_[position_++];
  window_ = window_ >> 8 | std::uint32_t{byte} << 16;
  return byte;
}

std::uint8_t H264BitReader::LoadByte() noexcept {
  const std::uint8_t byte = NextByte();
  // The window keeps the dropped 03, so in 00 00 03 03 only the first 03 is dropped.
  if (window_ == kEmulationWindow) return NextByte();
  return byte;
}

std::uint32_t H264BitReader::ReadBits(std::uint32_t n) noexcept {
  std::uint32_t value = 0;
  while (n > 0) {
    if (cached_count_ == 0) {
      if (position_ >= size_) return value;
      cached_value_ = LoadByte();
      cached_count_ = 8;
    }
    const std::uint32_t take = std::min(n, cached_count_);
    cached_count_ -= take;
    value = value << take | cached_value_ >> cached_count_;
    cached_value_ &= (1u << cached_count_) - 1;
    n -= take;
  }
  return value;
}

std::uint32_t H264BitReader::ReadBit() noexcept {
  if (cached_count_ == 0) {
    cached_value_ = LoadByte();
    cached_count_ = 8;
  }
  --cached_count_;
  const std::uint32_t bit = cached_value_ >> cached_count_;
  cached_value_ &= (1u << cached_count_) - 1;
  return bit;
}

std::uint32_t H264BitReader::ReadUe() noexcept {
  std::uint32_t leading_zeros = 0;
  while (ReadBit() == 0) {
    // Zeros past the end of the data end here too, giving 4294967295.
    if (++leading_zeros == 33) return ReadBits(32) - 1;
  }
  if (leading_zeros == 0) return 0;
  const std::uint32_t prefix = (1u << (leading_zeros % 32)) - 1;
  return prefix + ReadBits(leading_zeros);
}

std::int32_t H264BitReader::ReadSe() noexcept {
  const std::uint32_t code = ReadUe();
  const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
  return (code & 1) != 0 ? magnitude : -magnitude;
}

void H264SpsInfo::Init() noexcept {
  *this = H264SpsInfo{};
  frame_rate = 30;
}

void H264SpsInfo::ParseSps(H264BitReader& reader) noexcept {
  const H264SpsInfo kept = *this;
  *this = H264SpsInfo{};
  sps_seen = kept.sps_seen;
  frame_rate = kept.frame_rate;
  fixed_frame_rate = kept.fixed_frame_rate;

  profile_idc = reader.ReadBits(8);
  constraint_set0_flag = reader.ReadBit();
  constraint_set1_flag = reader.ReadBit();
  constraint_set2_flag = reader.ReadBit();
  constraint_set3_flag = reader.ReadBit();
  reserved_four_bits = reader.ReadBits(4);
  level_idc = reader.ReadBits(8);
  seq_parameter_set_id = reader.ReadUe();

  if (HasChromaFields(profile_idc)) {
    chroma_format_idc = reader.ReadUe();
    if (chroma_format_idc == 3) separate_colour_plane_flag = reader.ReadBit();
    bit_depth_luma_minus8 = reader.ReadUe();
    bit_depth_chroma_minus8 = reader.ReadUe();
    qpprime_y_zero_transform_bypass_flag = reader.ReadBit();
    seq_scaling_matrix_present_flag = reader.ReadBit();
    if (seq_scaling_matrix_present_flag != 0) {
      const std::uint32_t list_count = chroma_format_idc == 3 ? 12 : 8;
      for (std::uint32_t i = 0; i < list_count; ++i) {
        seq_scaling_list_present_flag[i] = reader.ReadBit();
        if (seq_scaling_list_present_flag[i] == 0) continue;
        if (i < 6) {
          ReadScalingList(reader, scaling_list_4x4[i], kZigZag4x4, 16, &use_default_scaling_matrix_4x4_flag[i]);
        } else {
          ReadScalingList(reader, scaling_list_8x8[i - 6], kZigZag8x8, 64, &use_default_scaling_matrix_8x8_flag[i - 6]);
        }
      }
    }
  }

  log2_max_frame_num_minus4 = reader.ReadUe();
  pic_order_cnt_type = reader.ReadUe();
  if (pic_order_cnt_type == 0) {
    log2_max_pic_order_cnt_lsb_minus4 = reader.ReadUe();
  } else if (pic_order_cnt_type == 1) {
    delta_pic_order_always_zero_flag = reader.ReadBit();
    offset_for_non_ref_pic = static_cast<std::uint32_t>(reader.ReadSe());
    offset_for_top_to_bottom_field = static_cast<std::uint32_t>(reader.ReadSe());
    num_ref_frames_in_pic_order_cnt_cycle = reader.ReadUe();
    // A damaged count could otherwise read four billion offsets; such an SPS is read no further.
    if (num_ref_frames_in_pic_order_cnt_cycle > kMaxRefFramesInPocCycle) return;
    for (std::uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle; ++i) {
      const auto offset = static_cast<std::uint32_t>(reader.ReadSe());
      // Offsets beyond those kept are read and dropped, so the later fields still parse.
      if (i < kStoredRefFrameOffsets) offset_for_ref_frame[i] = offset;
    }
  }

  max_num_ref_frames = reader.ReadUe();
  gaps_in_frame_num_value_allowed_flag = reader.ReadBit();
  pic_width_in_mbs_minus1 = reader.ReadUe();
  pic_height_in_map_units_minus1 = reader.ReadUe();
  frame_mbs_only_flag = reader.ReadBit();
  if (frame_mbs_only_flag == 0) mb_adaptive_frame_field_flag = reader.ReadBit();
  direct_8x8_inference_flag = reader.ReadBit();
  frame_cropping_flag = reader.ReadBit();
  if (frame_cropping_flag != 0) {
    frame_crop_left_offset = reader.ReadUe();
    frame_crop_right_offset = reader.ReadUe();
    frame_crop_top_offset = reader.ReadUe();
    frame_crop_bottom_offset = reader.ReadUe();
  }
  vui_parameters_present_flag = reader.ReadBit();
  if (vui_parameters_present_flag == 0) return;

  // vui_parameters(): only the timing and the first HRD block are kept; the fields before them are dropped.
  constexpr std::uint32_t kExtendedSar = 255;
  if (reader.ReadBit() != 0) {                                    // aspect_ratio_info_present_flag
    if (reader.ReadBits(8) == kExtendedSar) reader.ReadBits(32);  // sar_width, sar_height
  }
  if (reader.ReadBit() != 0) reader.ReadBit();       // overscan_info_present_flag, overscan_appropriate_flag
  if (reader.ReadBit() != 0) {                       // video_signal_type_present_flag
    reader.ReadBits(4);                              // video_format, video_full_range_flag
    if (reader.ReadBit() != 0) reader.ReadBits(24);  // colour primaries, transfer, matrix
  }
  if (reader.ReadBit() != 0) {  // chroma_loc_info_present_flag
    reader.ReadUe();
    reader.ReadUe();
  }
  if (reader.ReadBit() != 0) {  // timing_info_present_flag
    const std::uint32_t num_units_in_tick = reader.ReadBits(32);
    const std::uint32_t time_scale = reader.ReadBits(32);
    fixed_frame_rate = reader.ReadBit() != 0 ? 1 : 0;
    const std::uint32_t ticks_per_frame = 2 * num_units_in_tick;
    if (num_units_in_tick != 0 && ticks_per_frame != 0) frame_rate = std::max(time_scale / ticks_per_frame, 1u);
  }
  if (reader.ReadBit() != 0) {  // nal_hrd_parameters_present_flag
    const std::uint32_t cpb_cnt_minus1 = reader.ReadUe();
    if (cpb_cnt_minus1 > kMaxCpbCntMinus1) return;
    reader.ReadBits(8);  // bit_rate_scale, cpb_size_scale
    for (std::uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
      reader.ReadUe();   // bit_rate_value_minus1
      reader.ReadUe();   // cpb_size_value_minus1
      reader.ReadBit();  // cbr_flag
    }
    reader.ReadBits(20);  // the four delay and length fields
  }
}

std::uint32_t H264SpsInfo::GetWidth() const noexcept {
  return (pic_width_in_mbs_minus1 + 1) * 16 - 2 * (frame_crop_left_offset + frame_crop_right_offset);
}

std::uint32_t H264SpsInfo::GetHeight() const noexcept {
  return (pic_height_in_map_units_minus1 + 1) * 16 - 2 * (frame_crop_top_offset + frame_crop_bottom_offset);
}

std::uint8_t H264SpsInfo::ProbeSlice(const std::uint8_t* data, std::uint32_t length,
                                     std::uint32_t* slice_type) noexcept {
  constexpr std::uint32_t kNonIdrSlice = 1;
  constexpr std::uint32_t kIdrSlice = 5;
  constexpr std::uint32_t kSps = 7;
  std::uint32_t remaining = data == nullptr ? 0 : length;
  const std::uint8_t* unit = data;
  while ((unit = H264FindStartCode(unit, &remaining)) != nullptr) {
    // The reader runs on to the end of the buffer, not only to the end of this unit.
    H264BitReader reader;
    reader.Init(unit, remaining);
    reader.ReadBits(3);  // forbidden_zero_bit, nal_ref_idc
    const std::uint32_t unit_type = reader.ReadBits(5);
    if (unit_type == kSps) {
      sps_seen = 1;
      ParseSps(reader);
    } else if (unit_type == kNonIdrSlice || unit_type == kIdrSlice) {
      reader.ReadUe();  // first_mb_in_slice
      const std::uint32_t type = reader.ReadUe() % 5;
      if (slice_type != nullptr) *slice_type = type;
      return unit_type == kIdrSlice ? sps_seen : 0;
    }
  }
  return 0;
}

const std::uint8_t* H264FindStartCode(const std::uint8_t* data, std::uint32_t* remaining) noexcept {
  if (data == nullptr || *remaining <= 3) {
    *remaining = 0;
    return nullptr;
  }
  std::uint32_t window = 0xFFFFFFFF;
  for (std::uint32_t i = 0; i < *remaining; ++i) {
    window = window << 8 | data[i];
    if (window == 0x00000001) {
      *remaining -= i + 1;
      return data + i + 1;
    }
  }
  *remaining = 0;
  return nullptr;
}

}  // namespace corvane
