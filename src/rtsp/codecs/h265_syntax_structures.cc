#include "rtsp/codecs/h265_syntax_structures.h"

#include <algorithm>

namespace corvane {
namespace {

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

}  // namespace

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

}  // namespace corvane
