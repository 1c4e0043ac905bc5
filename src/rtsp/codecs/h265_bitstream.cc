#include "rtsp/codecs/h265_bitstream.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace corvane {
namespace {

// The largest values the standard allows for the ids and counts that size a
// list or a loop.
constexpr std::uint32_t kMaxSpsId = 15;
constexpr std::uint32_t kMaxLayerSetsMinus1 = 1023;
constexpr std::uint32_t kMaxShortTermRefPicSets = 64;
constexpr std::uint32_t kMaxLongTermRefPicsSps = 32;
constexpr std::uint32_t kMaxDpbSize = 16;

std::uint32_t Bounded(std::uint32_t value, std::uint32_t max, const char* what) {
  if (value > max) throw std::out_of_range(what);
  return value;
}

void ParseProfileTierLevel(H265BitReader& r, H265ProfileTierLevel& ptl, bool profile_present,
                           std::uint32_t max_sub_layers_minus1) {
  if (profile_present) {
    ptl.general_profile_space = static_cast<std::uint8_t>(r.ReadBits(2));
    ptl.general_tier_flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_profile_idc = static_cast<std::uint8_t>(r.ReadBits(5));
    ptl.general_profile_compatibility_flag.assign(32, 0);
    for (auto& flag : ptl.general_profile_compatibility_flag) flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_progressive_source_flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_interlaced_source_flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_non_packed_constraint_flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_frame_only_constraint_flag = static_cast<std::uint8_t>(r.ReadBit());
    ptl.general_reserved_43bits = r.ReadBits(43);
    ptl.general_inbld_flag = static_cast<std::uint8_t>(r.ReadBit());
  }
  ptl.general_level_idc = static_cast<std::uint8_t>(r.ReadBits(8));
  const std::uint32_t n = max_sub_layers_minus1;
  ptl.sub_layer_profile_present_flag.assign(n, 0);
  ptl.sub_layer_level_present_flag.assign(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    ptl.sub_layer_profile_present_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
    ptl.sub_layer_level_present_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
  }
  if (n > 0) {
    for (std::uint32_t i = n; i < 8; ++i) r.ReadBits(2);  // reserved_zero_2bits
  }
  ptl.sub_layer_profile_space.assign(n, 0);
  ptl.sub_layer_tier_flag.assign(n, 0);
  ptl.sub_layer_profile_idc.assign(n, 0);
  ptl.sub_layer_profile_compatibility_flag.assign(n, std::vector<std::uint8_t>(32, 0));
  ptl.sub_layer_progressive_source_flag.assign(n, 0);
  ptl.sub_layer_interlaced_source_flag.assign(n, 0);
  ptl.sub_layer_non_packed_constraint_flag.assign(n, 0);
  ptl.sub_layer_frame_only_constraint_flag.assign(n, 0);
  ptl.sub_layer_reserved_43bits.assign(n, 0);
  ptl.sub_layer_inbld_flag.assign(n, 0);
  ptl.sub_layer_level_idc.assign(n, 0);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ptl.sub_layer_profile_present_flag[i]) {
      ptl.sub_layer_profile_space[i] = static_cast<std::uint8_t>(r.ReadBits(2));
      ptl.sub_layer_tier_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_profile_idc[i] = static_cast<std::uint8_t>(r.ReadBits(5));
      for (auto& flag : ptl.sub_layer_profile_compatibility_flag[i]) flag = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_progressive_source_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_interlaced_source_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_non_packed_constraint_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_frame_only_constraint_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
      ptl.sub_layer_reserved_43bits[i] = r.ReadBits(43);
      ptl.sub_layer_inbld_flag[i] = static_cast<std::uint8_t>(r.ReadBit());
    }
    if (ptl.sub_layer_level_present_flag[i]) ptl.sub_layer_level_idc[i] = static_cast<std::uint8_t>(r.ReadBits(8));
  }
}

// All sub-layers when the present flag is set, else only the highest (the
// others stay 0).
void ParseSubLayerOrdering(H265BitReader& r, H265SubLayerOrdering& o, bool all, std::uint32_t max_sub_layers_minus1) {
  const std::uint32_t count = max_sub_layers_minus1 + 1;
  o.max_dec_pic_buffering_minus1.assign(count, 0);
  o.max_num_reorder_pics.assign(count, 0);
  o.max_latency_increase_plus1.assign(count, 0);
  for (std::uint32_t i = all ? 0 : max_sub_layers_minus1; i < count; ++i) {
    o.max_dec_pic_buffering_minus1[i] = r.ReadUe();
    o.max_num_reorder_pics[i] = r.ReadUe();
    o.max_latency_increase_plus1[i] = r.ReadUe();
  }
}

void ParseScalingListData(H265BitReader& r, H265ScalingListData& s) {
  s.scaling_list_pred_mode_flag.assign(4, std::vector<std::uint8_t>(6, 0));
  s.scaling_list_pred_matrix_id_delta.assign(4, std::vector<std::uint32_t>(6, 0));
  s.scaling_list_dc_coef_minus8.assign(4, std::vector<std::int32_t>(6, 0));
  s.scaling_list_delta_coef.assign(4, std::vector<std::vector<std::int32_t>>(6));
  s.scaling_list.assign(4, std::vector<std::vector<std::int32_t>>(6));
  for (std::uint32_t size_id = 0; size_id < 4; ++size_id) {
    for (std::uint32_t matrix_id = 0; matrix_id < 6; matrix_id += size_id == 3 ? 3 : 1) {
      s.scaling_list_pred_mode_flag[size_id][matrix_id] = static_cast<std::uint8_t>(r.ReadBit());
      if (!s.scaling_list_pred_mode_flag[size_id][matrix_id]) {
        s.scaling_list_pred_matrix_id_delta[size_id][matrix_id] = r.ReadUe();
        continue;
      }
      std::int32_t next_coef = 8;
      const std::uint32_t coef_num = std::min<std::uint32_t>(64, 1u << (4 + (size_id << 1)));
      if (size_id > 1) {
        s.scaling_list_dc_coef_minus8[size_id - 2][matrix_id] = r.ReadSe();
        next_coef = s.scaling_list_dc_coef_minus8[size_id - 2][matrix_id] + 8;
      }
      auto& deltas = s.scaling_list_delta_coef[size_id][matrix_id];
      auto& coefs = s.scaling_list[size_id][matrix_id];
      for (std::uint32_t i = 0; i < coef_num; ++i) {
        const std::int32_t delta = r.ReadSe();
        deltas.push_back(delta);
        // In 64 bits: a damaged delta may be near the i32 limits.
        next_coef = static_cast<std::int32_t>(((std::int64_t{next_coef} + delta + 256) % 256 + 256) % 256);
        coefs.push_back(next_coef);
      }
    }
  }
}

void ParseStRefPicSet(H265BitReader& r, std::vector<H265StRefPicSet>& sets, std::uint32_t index,
                      std::uint32_t max_pics) {
  H265StRefPicSet& set = sets[index];
  if (index != 0) set.inter_ref_pic_set_prediction_flag = static_cast<std::uint8_t>(r.ReadBit());
  if (set.inter_ref_pic_set_prediction_flag) {
    const H265StRefPicSet& ref = sets[index - 1];
    set.delta_rps_sign = static_cast<std::uint8_t>(r.ReadBit());
    set.abs_delta_rps_minus1 = r.ReadUe();
    const std::int64_t delta_rps =
        (1 - 2 * std::int64_t{set.delta_rps_sign}) * (std::int64_t{set.abs_delta_rps_minus1} + 1);
    const std::uint32_t num_delta_pocs = ref.num_negative_pics + ref.num_positive_pics;
    set.used_by_curr_pic_flag.assign(num_delta_pocs + 1, 0);
    set.use_delta_flag.assign(num_delta_pocs + 1, 1);
    for (std::uint32_t j = 0; j <= num_delta_pocs; ++j) {
      set.used_by_curr_pic_flag[j] = static_cast<std::uint8_t>(r.ReadBit());
      if (!set.used_by_curr_pic_flag[j]) set.use_delta_flag[j] = static_cast<std::uint8_t>(r.ReadBit());
    }
    // Equations 7-61 and 7-62 of the standard.
    auto add0 = [&](std::int64_t poc, std::uint8_t used) {
      if (set.delta_poc_s0.size() >= max_pics) throw std::out_of_range("num_negative_pics");
      set.delta_poc_s0.push_back(static_cast<std::int32_t>(poc));
      set.used_by_curr_pic_s0.push_back(used);
    };
    auto add1 = [&](std::int64_t poc, std::uint8_t used) {
      if (set.delta_poc_s1.size() >= max_pics) throw std::out_of_range("num_positive_pics");
      set.delta_poc_s1.push_back(static_cast<std::int32_t>(poc));
      set.used_by_curr_pic_s1.push_back(used);
    };
    const std::uint32_t neg = ref.num_negative_pics;
    const std::uint32_t pos = ref.num_positive_pics;
    for (std::uint32_t k = pos; k-- > 0;) {
      const std::int64_t d = ref.delta_poc_s1[k] + delta_rps;
      if (d < 0 && set.use_delta_flag[neg + k]) add0(d, set.used_by_curr_pic_flag[neg + k]);
    }
    if (delta_rps < 0 && set.use_delta_flag[num_delta_pocs]) add0(delta_rps, set.used_by_curr_pic_flag[num_delta_pocs]);
    for (std::uint32_t k = 0; k < neg; ++k) {
      const std::int64_t d = ref.delta_poc_s0[k] + delta_rps;
      if (d < 0 && set.use_delta_flag[k]) add0(d, set.used_by_curr_pic_flag[k]);
    }
    for (std::uint32_t k = neg; k-- > 0;) {
      const std::int64_t d = ref.delta_poc_s0[k] + delta_rps;
      if (d > 0 && set.use_delta_flag[k]) add1(d, set.used_by_curr_pic_flag[k]);
    }
    if (delta_rps > 0 && set.use_delta_flag[num_delta_pocs]) add1(delta_rps, set.used_by_curr_pic_flag[num_delta_pocs]);
    for (std::uint32_t k = 0; k < pos; ++k) {
      const std::int64_t d = ref.delta_poc_s1[k] + delta_rps;
      if (d > 0 && set.use_delta_flag[neg + k]) add1(d, set.used_by_curr_pic_flag[neg + k]);
    }
    set.num_negative_pics = static_cast<std::uint32_t>(set.delta_poc_s0.size());
    set.num_positive_pics = static_cast<std::uint32_t>(set.delta_poc_s1.size());
    return;
  }
  set.num_negative_pics = Bounded(r.ReadUe(), max_pics, "num_negative_pics");
  set.num_positive_pics = Bounded(r.ReadUe(), max_pics, "num_positive_pics");
  std::int64_t poc = 0;
  for (std::uint32_t i = 0; i < set.num_negative_pics; ++i) {
    set.delta_poc_s0_minus1.push_back(r.ReadUe());
    set.used_by_curr_pic_s0_flag.push_back(static_cast<std::uint8_t>(r.ReadBit()));
    poc -= std::int64_t{set.delta_poc_s0_minus1.back()} + 1;
    set.delta_poc_s0.push_back(static_cast<std::int32_t>(poc));
    set.used_by_curr_pic_s0.push_back(set.used_by_curr_pic_s0_flag.back());
  }
  poc = 0;
  for (std::uint32_t i = 0; i < set.num_positive_pics; ++i) {
    set.delta_poc_s1_minus1.push_back(r.ReadUe());
    set.used_by_curr_pic_s1_flag.push_back(static_cast<std::uint8_t>(r.ReadBit()));
    poc += std::int64_t{set.delta_poc_s1_minus1.back()} + 1;
    set.delta_poc_s1.push_back(static_cast<std::int32_t>(poc));
    set.used_by_curr_pic_s1.push_back(set.used_by_curr_pic_s1_flag.back());
  }
}

void ParseSubLayerHrdParameters(H265BitReader& r, H265SubLayerHrdParameters& s, std::uint32_t cpb_cnt_minus1,
                                bool sub_pic_hrd_params_present) {
  const std::uint32_t count = (cpb_cnt_minus1 & 0xFF) + 1;
  s = H265SubLayerHrdParameters{};
  for (std::uint32_t i = 0; i < count; ++i) {
    s.bit_rate_value_minus1.push_back(r.ReadUe());
    s.cpb_size_value_minus1.push_back(r.ReadUe());
    if (sub_pic_hrd_params_present) {
      s.cpb_size_du_value_minus1.push_back(r.ReadUe());
      s.bit_rate_du_value_minus1.push_back(r.ReadUe());
    }
    s.cbr_flag.push_back(static_cast<std::uint8_t>(r.ReadBit()));
  }
}

void ParseHrdParameters(H265BitReader& r, H265HrdParameters& h, bool common_inf_present,
                        std::uint32_t max_sub_layers_minus1) {
  auto u8 = [&](std::uint32_t bits) { return static_cast<std::uint8_t>(r.ReadBits(bits)); };
  if (common_inf_present) {
    h.nal_hrd_parameters_present_flag = u8(1);
    h.vcl_hrd_parameters_present_flag = u8(1);
    if (h.nal_hrd_parameters_present_flag || h.vcl_hrd_parameters_present_flag) {
      h.sub_pic_hrd_params_present_flag = u8(1);
      if (h.sub_pic_hrd_params_present_flag) {
        h.tick_divisor_minus2 = u8(8);
        h.du_cpb_removal_delay_increment_length_minus1 = u8(5);
        h.sub_pic_cpb_params_in_pic_timing_sei_flag = u8(1);
        h.dpb_output_delay_du_length_minus1 = u8(5);
      }
      h.bit_rate_scale = u8(4);
      h.cpb_size_scale = u8(4);
      if (h.sub_pic_hrd_params_present_flag) h.cpb_size_du_scale = u8(4);
      h.initial_cpb_removal_delay_length_minus1 = u8(5);
      h.au_cpb_removal_delay_length_minus1 = u8(5);
      h.dpb_output_delay_length_minus1 = u8(5);
    }
  }
  const std::uint32_t count = max_sub_layers_minus1 + 1;
  h.fixed_pic_rate_general_flag.assign(count, 0);
  h.fixed_pic_rate_within_cvs_flag.assign(count, 0);
  h.elemental_duration_in_tc_minus1.assign(count, 0);
  h.low_delay_hrd_flag.assign(count, 0);
  h.cpb_cnt_minus1.assign(count, 0);
  h.nal_sub_layer.assign(count, {});
  h.vcl_sub_layer.assign(count, {});
  for (std::uint32_t i = 0; i < count; ++i) {
    h.fixed_pic_rate_general_flag[i] = u8(1);
    h.fixed_pic_rate_within_cvs_flag[i] = h.fixed_pic_rate_general_flag[i] ? 1 : u8(1);
    if (h.fixed_pic_rate_within_cvs_flag[i]) {
      h.elemental_duration_in_tc_minus1[i] = r.ReadUe();
    } else {
      h.low_delay_hrd_flag[i] = u8(1);
    }
    if (!h.low_delay_hrd_flag[i]) h.cpb_cnt_minus1[i] = r.ReadUe();
    if (h.nal_hrd_parameters_present_flag) {
      ParseSubLayerHrdParameters(r, h.nal_sub_layer[i], h.cpb_cnt_minus1[i], h.sub_pic_hrd_params_present_flag);
    }
    if (h.vcl_hrd_parameters_present_flag) {
      ParseSubLayerHrdParameters(r, h.vcl_sub_layer[i], h.cpb_cnt_minus1[i], h.sub_pic_hrd_params_present_flag);
    }
  }
}

}  // namespace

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
