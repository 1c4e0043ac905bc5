#include "rtsp/codecs/h265_bitstream.h"

#include <algorithm>
#include <utility>

#include "rtsp/codecs/h265_syntax_structures.h"

namespace corvane {

void H265ParseState::Init() {
  vps_.clear();
  sps_.clear();
  pps_.clear();
  frame_rate = 30;
}

void H265ParseState::ApplyTiming(std::uint32_t num_units_in_tick, std::uint32_t time_scale) {
  if (num_units_in_tick == 0) return;
  frame_rate = std::max<std::uint32_t>(time_scale / num_units_in_tick, 1);
}

std::uint8_t H265ParseState::ParseVps(const std::uint8_t* data, std::uint32_t length) {
  H265BitReader r;
  r.Init(data, length);
  r.ReadBits(16);
  const auto id = static_cast<std::uint8_t>(r.ReadBits(4));
  if (vps_.size() < id + 1u) vps_.resize(id + 1u);
  H265VpsRecord& v = vps_[id];
  v.vps_video_parameter_set_id = id;
  v.vps_base_layer_internal_flag = static_cast<std::uint8_t>(r.ReadBit());
  v.vps_base_layer_available_flag = static_cast<std::uint8_t>(r.ReadBit());
  v.vps_max_layers_minus1 = static_cast<std::uint8_t>(r.ReadBits(6));
  v.vps_max_sub_layers_minus1 = static_cast<std::uint8_t>(r.ReadBits(3));
  v.vps_temporal_id_nesting_flag = static_cast<std::uint8_t>(r.ReadBit());
  v.vps_reserved_0xffff_16bits = static_cast<std::uint16_t>(r.ReadBits(16));
  ParseProfileTierLevel(r, v.profile_tier_level, true, v.vps_max_sub_layers_minus1);
  v.vps_sub_layer_ordering_info_present_flag = static_cast<std::uint8_t>(r.ReadBit());
  ParseSubLayerOrdering(r, v.ordering, v.vps_sub_layer_ordering_info_present_flag, v.vps_max_sub_layers_minus1);
  v.vps_max_layer_id = static_cast<std::uint8_t>(r.ReadBits(6));
  v.vps_num_layer_sets_minus1 = r.ReadUe();
  v.layer_id_included_flag.clear();
  Bounded(v.vps_num_layer_sets_minus1, kMaxLayerSetsMinus1, "vps_num_layer_sets_minus1");
  for (std::uint32_t i = 1; i <= v.vps_num_layer_sets_minus1; ++i) {
    std::vector<std::uint8_t> flags(v.vps_max_layer_id + 1u);
    for (auto& flag : flags) flag = static_cast<std::uint8_t>(r.ReadBit());
    v.layer_id_included_flag.push_back(std::move(flags));
  }
  v.vps_timing_info_present_flag = static_cast<std::uint8_t>(r.ReadBit());
  if (v.vps_timing_info_present_flag) {
    v.vps_num_units_in_tick = r.ReadBits(32);
    v.vps_time_scale = r.ReadBits(32);
    v.vps_poc_proportional_to_timing_flag = static_cast<std::uint8_t>(r.ReadBit());
    if (v.vps_poc_proportional_to_timing_flag) v.vps_num_ticks_poc_diff_one_minus1 = r.ReadUe();
    ApplyTiming(v.vps_num_units_in_tick, v.vps_time_scale);
  }
  return id;
}

void H265ParseState::ParseVuiParameters(H265BitReader& r, const H265SpsRecord& sps, H265VuiParameters& v) {
  auto u8 = [&](std::uint32_t bits) { return static_cast<std::uint8_t>(r.ReadBits(bits)); };
  v.aspect_ratio_info_present_flag = u8(1);
  if (v.aspect_ratio_info_present_flag) {
    v.aspect_ratio_idc = u8(8);
    if (v.aspect_ratio_idc == 255) {
      v.sar_width = static_cast<std::uint16_t>(r.ReadBits(16));
      v.sar_height = static_cast<std::uint16_t>(r.ReadBits(16));
    }
  }
  v.overscan_info_present_flag = u8(1);
  if (v.overscan_info_present_flag) v.overscan_appropriate_flag = u8(1);
  v.video_signal_type_present_flag = u8(1);
  if (v.video_signal_type_present_flag) {
    v.video_format = u8(3);
    v.video_full_range_flag = u8(1);
    v.colour_description_present_flag = u8(1);
    if (v.colour_description_present_flag) {
      v.colour_primaries = u8(8);
      v.transfer_characteristics = u8(8);
      v.matrix_coeffs = u8(8);
    }
  }
  v.chroma_loc_info_present_flag = u8(1);
  if (v.chroma_loc_info_present_flag) {
    v.chroma_sample_loc_type_top_field = r.ReadUe();
    v.chroma_sample_loc_type_bottom_field = r.ReadUe();
  }
  v.neutral_chroma_indication_flag = u8(1);
  v.field_seq_flag = u8(1);
  v.frame_field_info_present_flag = u8(1);
  v.default_display_window_flag = u8(1);
  if (v.default_display_window_flag) {
    v.def_disp_win_left_offset = r.ReadUe();
    v.def_disp_win_right_offset = r.ReadUe();
    v.def_disp_win_top_offset = r.ReadUe();
    v.def_disp_win_bottom_offset = r.ReadUe();
  }
  v.vui_timing_info_present_flag = u8(1);
  if (v.vui_timing_info_present_flag) {
    v.vui_num_units_in_tick = r.ReadBits(32);
    v.vui_time_scale = r.ReadBits(32);
    ApplyTiming(v.vui_num_units_in_tick, v.vui_time_scale);
    v.vui_poc_proportional_to_timing_flag = u8(1);
    if (v.vui_poc_proportional_to_timing_flag) v.vui_num_ticks_poc_diff_one_minus1 = r.ReadUe();
    v.vui_hrd_parameters_present_flag = u8(1);
    if (v.vui_hrd_parameters_present_flag) ParseHrdParameters(r, v.hrd_parameters, true, sps.sps_max_sub_layers_minus1);
  }
  v.bitstream_restriction_flag = u8(1);
  if (v.bitstream_restriction_flag) {
    v.tiles_fixed_structure_flag = u8(1);
    v.motion_vectors_over_pic_boundaries_flag = u8(1);
    v.restricted_ref_pic_lists_flag = u8(1);
    v.min_spatial_segmentation_idc = r.ReadUe();
    v.max_bytes_per_pic_denom = r.ReadUe();
    v.max_bits_per_min_cu_denom = r.ReadUe();
    v.log2_max_mv_length_horizontal = r.ReadUe();
    v.log2_max_mv_length_vertical = r.ReadUe();
  }
}

std::uint32_t H265ParseState::ParseSps(const std::uint8_t* data, std::uint32_t length) {
  H265BitReader r;
  r.Init(data, length);
  r.ReadBits(16);
  auto u8 = [&](std::uint32_t bits) { return static_cast<std::uint8_t>(r.ReadBits(bits)); };
  H265SpsRecord s;
  s.sps_video_parameter_set_id = u8(4);
  s.sps_max_sub_layers_minus1 = u8(3);
  s.sps_temporal_id_nesting_flag = u8(1);
  ParseProfileTierLevel(r, s.profile_tier_level, true, s.sps_max_sub_layers_minus1);
  s.sps_seq_parameter_set_id = Bounded(r.ReadUe(), kMaxSpsId, "sps_seq_parameter_set_id");
  s.chroma_format_idc = r.ReadUe();
  if (s.chroma_format_idc == 3) s.separate_colour_plane_flag = u8(1);
  s.pic_width_in_luma_samples = r.ReadUe();
  s.pic_height_in_luma_samples = r.ReadUe();
  s.conformance_window_flag = u8(1);
  if (s.conformance_window_flag) {
    s.conf_win_left_offset = r.ReadUe();
    s.conf_win_right_offset = r.ReadUe();
    s.conf_win_top_offset = r.ReadUe();
    s.conf_win_bottom_offset = r.ReadUe();
  }
  s.bit_depth_luma_minus8 = r.ReadUe();
  s.bit_depth_chroma_minus8 = r.ReadUe();
  s.log2_max_pic_order_cnt_lsb_minus4 = r.ReadUe();
  s.sps_sub_layer_ordering_info_present_flag = u8(1);
  ParseSubLayerOrdering(r, s.ordering, s.sps_sub_layer_ordering_info_present_flag, s.sps_max_sub_layers_minus1);
  s.log2_min_luma_coding_block_size_minus3 = r.ReadUe();
  s.log2_diff_max_min_luma_coding_block_size = r.ReadUe();
  s.log2_min_luma_transform_block_size_minus2 = r.ReadUe();
  s.log2_diff_max_min_luma_transform_block_size = r.ReadUe();
  s.max_transform_hierarchy_depth_inter = r.ReadUe();
  s.max_transform_hierarchy_depth_intra = r.ReadUe();
  s.scaling_list_enabled_flag = u8(1);
  if (s.scaling_list_enabled_flag) {
    s.sps_scaling_list_data_present_flag = u8(1);
    if (s.sps_scaling_list_data_present_flag) ParseScalingListData(r, s.scaling_list_data);
  }
  s.amp_enabled_flag = u8(1);
  s.sample_adaptive_offset_enabled_flag = u8(1);
  s.pcm_enabled_flag = u8(1);
  if (s.pcm_enabled_flag) {
    s.pcm_sample_bit_depth_luma_minus1 = u8(4);
    s.pcm_sample_bit_depth_chroma_minus1 = u8(4);
    s.log2_min_pcm_luma_coding_block_size_minus3 = r.ReadUe();
    s.log2_diff_max_min_pcm_luma_coding_block_size = r.ReadUe();
    s.pcm_loop_filter_disabled_flag = u8(1);
  }
  s.num_short_term_ref_pic_sets = Bounded(r.ReadUe(), kMaxShortTermRefPicSets, "num_short_term_ref_pic_sets");
  // Each list of a set holds at most sps_max_dec_pic_buffering_minus1 of the
  // highest sub-layer pictures.
  const std::uint32_t max_pics = std::min(s.ordering.max_dec_pic_buffering_minus1.back(), kMaxDpbSize - 1);
  s.st_ref_pic_set.resize(s.num_short_term_ref_pic_sets);
  for (std::uint32_t i = 0; i < s.num_short_term_ref_pic_sets; ++i) ParseStRefPicSet(r, s.st_ref_pic_set, i, max_pics);
  s.long_term_ref_pics_present_flag = u8(1);
  if (s.long_term_ref_pics_present_flag) {
    s.num_long_term_ref_pics_sps = Bounded(r.ReadUe(), kMaxLongTermRefPicsSps, "num_long_term_ref_pics_sps");
    const std::uint32_t lsb_bits = s.log2_max_pic_order_cnt_lsb_minus4 + 4;
    for (std::uint32_t i = 0; i < s.num_long_term_ref_pics_sps; ++i) {
      s.lt_ref_pic_poc_lsb_sps.push_back(r.ReadBits(lsb_bits));
      s.used_by_curr_pic_lt_sps_flag.push_back(u8(1));
    }
  }
  s.sps_temporal_mvp_enabled_flag = u8(1);
  s.strong_intra_smoothing_enabled_flag = u8(1);
  s.vui_parameters_present_flag = u8(1);
  if (s.vui_parameters_present_flag) ParseVuiParameters(r, s, s.vui);

  const std::uint32_t id = s.sps_seq_parameter_set_id;
  if (sps_.size() < id + 1) sps_.resize(id + 1);
  sps_[id] = std::move(s);
  return id;
}

std::uint8_t H265ParseState::ParsePps(const std::uint8_t* data, std::uint32_t length) {
  H265BitReader r;
  r.Init(data, length);
  r.ReadBits(16);
  H265PpsRecord p;
  p.pps_pic_parameter_set_id = static_cast<std::uint8_t>(r.ReadUe());
  p.pps_seq_parameter_set_id = static_cast<std::uint8_t>(r.ReadUe());
  p.dependent_slice_segments_enabled_flag = static_cast<std::uint8_t>(r.ReadBit());
  p.output_flag_present_flag = static_cast<std::uint8_t>(r.ReadBit());
  p.num_extra_slice_header_bits = static_cast<std::uint8_t>(r.ReadBits(3));
  const std::uint8_t index = p.pps_pic_parameter_set_id;
  if (pps_.size() < index + 1u) pps_.resize(index + 1u);
  pps_[index] = p;
  return index;
}

int H265ParseState::ParseSliceHeader(const std::uint8_t* data, std::uint32_t length, std::uint32_t nal_unit_type,
                                     H265SliceHeader& header) {
  if (data == nullptr || pps_.empty()) return 0;
  H265BitReader r;
  r.Init(data, length);
  header.first_slice_segment_in_pic_flag = static_cast<std::uint8_t>(r.ReadBit());
  if (nal_unit_type >= 16 && nal_unit_type <= 23)
    header.no_output_of_prior_pics_flag = static_cast<std::uint8_t>(r.ReadBit());
  header.slice_pic_parameter_set_id = static_cast<std::uint8_t>(r.ReadUe());
  header.slice_reserved_flag.clear();
  for (std::uint32_t i = 0; i < pps_[0].num_extra_slice_header_bits; ++i) {
    header.slice_reserved_flag.push_back(static_cast<std::uint8_t>(r.ReadBit()));
  }
  header.slice_type = static_cast<std::uint8_t>(r.ReadUe());
  return 1;
}

bool H265ParseState::HasVps(std::uint32_t id) const {
  return std::any_of(vps_.begin(), vps_.end(),
                     [&](const H265VpsRecord& v) { return v.vps_video_parameter_set_id == (id & 0xFF); });
}

bool H265ParseState::HasSps(std::uint32_t id) const {
  return std::any_of(sps_.begin(), sps_.end(),
                     [&](const H265SpsRecord& s) { return s.sps_seq_parameter_set_id == id; });
}

bool H265ParseState::HasPps(int id) const {
  return std::any_of(pps_.begin(), pps_.end(),
                     [&](const H265PpsRecord& p) { return p.pps_pic_parameter_set_id == id; });
}

std::uint32_t H265ParseState::GetWidth() const { return sps_.empty() ? 1 : sps_[0].pic_width_in_luma_samples; }

std::uint32_t H265ParseState::GetHeight() const { return sps_.empty() ? 1 : sps_[0].pic_height_in_luma_samples; }

}  // namespace corvane
