// Reading H.265 (ITU-T H.265) parameter sets and the head of slice-segment
// headers.
//
// Every syntax element read is kept in records named after the standard's
// syntax structures. Reading past the end of a NAL unit gives zero bits, never
// a read out of bounds. Ids and counts that drive a list's growth or a loop are
// held to the standard's range: a value beyond it ends the parse with
// std::out_of_range, and ParseSps then leaves the SPS list as it was. Callers
// must catch what these parses throw.
#ifndef CORVANE_RTSP_CODECS_H265_BITSTREAM_H_
#define CORVANE_RTSP_CODECS_H265_BITSTREAM_H_

#include <cstdint>
#include <vector>

#include "rtsp/codecs/h264_bitstream.h"

namespace corvane {

struct H265ProfileTierLevel {
  std::uint8_t general_profile_space = 0;
  std::uint8_t general_tier_flag = 0;
  std::uint8_t general_profile_idc = 0;
  std::vector<std::uint8_t> general_profile_compatibility_flag;
  std::uint8_t general_progressive_source_flag = 0;
  std::uint8_t general_interlaced_source_flag = 0;
  std::uint8_t general_non_packed_constraint_flag = 0;
  std::uint8_t general_frame_only_constraint_flag = 0;
  std::uint32_t general_reserved_43bits = 0;  // low 32 bits of the 43-bit constraint field
  std::uint8_t general_inbld_flag = 0;
  std::uint8_t general_level_idc = 0;
  std::vector<std::uint8_t> sub_layer_profile_present_flag;
  std::vector<std::uint8_t> sub_layer_level_present_flag;
  std::vector<std::uint8_t> sub_layer_profile_space;
  std::vector<std::uint8_t> sub_layer_tier_flag;
  std::vector<std::uint8_t> sub_layer_profile_idc;
  std::vector<std::vector<std::uint8_t>> sub_layer_profile_compatibility_flag;
  std::vector<std::uint8_t> sub_layer_progressive_source_flag;
  std::vector<std::uint8_t> sub_layer_interlaced_source_flag;
  std::vector<std::uint8_t> sub_layer_non_packed_constraint_flag;
  std::vector<std::uint8_t> sub_layer_frame_only_constraint_flag;
  std::vector<std::uint32_t> sub_layer_reserved_43bits;
  std::vector<std::uint8_t> sub_layer_inbld_flag;
  std::vector<std::uint8_t> sub_layer_level_idc;
};

struct H265SubLayerOrdering {
  std::vector<std::uint32_t> max_dec_pic_buffering_minus1;
  std::vector<std::uint32_t> max_num_reorder_pics;
  std::vector<std::uint32_t> max_latency_increase_plus1;
};

struct H265VpsRecord {
  std::uint8_t vps_video_parameter_set_id = 0;
  std::uint8_t vps_base_layer_internal_flag = 0;
  std::uint8_t vps_base_layer_available_flag = 0;
  std::uint8_t vps_max_layers_minus1 = 0;
  std::uint8_t vps_max_sub_layers_minus1 = 0;
  std::uint8_t vps_temporal_id_nesting_flag = 0;
  std::uint16_t vps_reserved_0xffff_16bits = 0;
  H265ProfileTierLevel profile_tier_level;
  std::uint8_t vps_sub_layer_ordering_info_present_flag = 0;
  H265SubLayerOrdering ordering;
  std::uint8_t vps_max_layer_id = 0;
  std::uint32_t vps_num_layer_sets_minus1 = 0;
  std::vector<std::vector<std::uint8_t>> layer_id_included_flag;
  std::uint8_t vps_timing_info_present_flag = 0;
  std::uint32_t vps_num_units_in_tick = 0;
  std::uint32_t vps_time_scale = 0;
  std::uint8_t vps_poc_proportional_to_timing_flag = 0;
  std::uint32_t vps_num_ticks_poc_diff_one_minus1 = 0;
};

struct H265SubLayerHrdParameters {
  std::vector<std::uint32_t> bit_rate_value_minus1;
  std::vector<std::uint32_t> cpb_size_value_minus1;
  std::vector<std::uint32_t> cpb_size_du_value_minus1;
  std::vector<std::uint32_t> bit_rate_du_value_minus1;
  std::vector<std::uint8_t> cbr_flag;
};

struct H265HrdParameters {
  std::uint8_t nal_hrd_parameters_present_flag = 0;
  std::uint8_t vcl_hrd_parameters_present_flag = 0;
  std::uint8_t sub_pic_hrd_params_present_flag = 0;
  std::uint8_t tick_divisor_minus2 = 0;
  std::uint8_t du_cpb_removal_delay_increment_length_minus1 = 0;
  std::uint8_t sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
  std::uint8_t dpb_output_delay_du_length_minus1 = 0;
  std::uint8_t bit_rate_scale = 0;
  std::uint8_t cpb_size_scale = 0;
  std::uint8_t cpb_size_du_scale = 0;
  std::uint8_t initial_cpb_removal_delay_length_minus1 = 0;
  std::uint8_t au_cpb_removal_delay_length_minus1 = 0;
  std::uint8_t dpb_output_delay_length_minus1 = 0;
  std::vector<std::uint8_t> fixed_pic_rate_general_flag;
  std::vector<std::uint8_t> fixed_pic_rate_within_cvs_flag;
  std::vector<std::uint32_t> elemental_duration_in_tc_minus1;
  std::vector<std::uint8_t> low_delay_hrd_flag;
  std::vector<std::uint32_t> cpb_cnt_minus1;
  std::vector<H265SubLayerHrdParameters> nal_sub_layer;
  std::vector<H265SubLayerHrdParameters> vcl_sub_layer;
};

struct H265ScalingListData {
  // Indexed [sizeId][matrixId]; entries of matrices that sizeId 3 skips stay
  // empty or 0.
  std::vector<std::vector<std::uint8_t>> scaling_list_pred_mode_flag;
  std::vector<std::vector<std::uint32_t>> scaling_list_pred_matrix_id_delta;
  std::vector<std::vector<std::int32_t>> scaling_list_dc_coef_minus8;
  std::vector<std::vector<std::vector<std::int32_t>>> scaling_list_delta_coef;
  std::vector<std::vector<std::vector<std::int32_t>>> scaling_list;
};

struct H265StRefPicSet {
  std::uint8_t inter_ref_pic_set_prediction_flag = 0;
  std::uint8_t delta_rps_sign = 0;
  std::uint32_t abs_delta_rps_minus1 = 0;
  std::vector<std::uint8_t> used_by_curr_pic_flag;
  std::vector<std::uint8_t> use_delta_flag;
  std::uint32_t num_negative_pics = 0;
  std::uint32_t num_positive_pics = 0;
  std::vector<std::uint32_t> delta_poc_s0_minus1;
  std::vector<std::uint8_t> used_by_curr_pic_s0_flag;
  std::vector<std::uint32_t> delta_poc_s1_minus1;
  std::vector<std::uint8_t> used_by_curr_pic_s1_flag;
  // Derived as the standard does, for inter-predicted sets too.
  std::vector<std::int32_t> delta_poc_s0;
  std::vector<std::uint8_t> used_by_curr_pic_s0;
  std::vector<std::int32_t> delta_poc_s1;
  std::vector<std::uint8_t> used_by_curr_pic_s1;
};

struct H265VuiParameters {
  std::uint8_t aspect_ratio_info_present_flag = 0;
  std::uint8_t aspect_ratio_idc = 0;
  std::uint16_t sar_width = 0;
  std::uint16_t sar_height = 0;
  std::uint8_t overscan_info_present_flag = 0;
  std::uint8_t overscan_appropriate_flag = 0;
  std::uint8_t video_signal_type_present_flag = 0;
  std::uint8_t video_format = 0;
  std::uint8_t video_full_range_flag = 0;
  std::uint8_t colour_description_present_flag = 0;
  std::uint8_t colour_primaries = 0;
  std::uint8_t transfer_characteristics = 0;
  std::uint8_t matrix_coeffs = 0;
  std::uint8_t chroma_loc_info_present_flag = 0;
  std::uint32_t chroma_sample_loc_type_top_field = 0;
  std::uint32_t chroma_sample_loc_type_bottom_field = 0;
  std::uint8_t neutral_chroma_indication_flag = 0;
  std::uint8_t field_seq_flag = 0;
  std::uint8_t frame_field_info_present_flag = 0;
  std::uint8_t default_display_window_flag = 0;
  std::uint32_t def_disp_win_left_offset = 0;
  std::uint32_t def_disp_win_right_offset = 0;
  std::uint32_t def_disp_win_top_offset = 0;
  std::uint32_t def_disp_win_bottom_offset = 0;
  std::uint8_t vui_timing_info_present_flag = 0;
  std::uint32_t vui_num_units_in_tick = 0;
  std::uint32_t vui_time_scale = 0;
  std::uint8_t vui_poc_proportional_to_timing_flag = 0;
  std::uint32_t vui_num_ticks_poc_diff_one_minus1 = 0;
  std::uint8_t vui_hrd_parameters_present_flag = 0;
  H265HrdParameters hrd_parameters;
  std::uint8_t bitstream_restriction_flag = 0;
  std::uint8_t tiles_fixed_structure_flag = 0;
  std::uint8_t motion_vectors_over_pic_boundaries_flag = 0;
  std::uint8_t restricted_ref_pic_lists_flag = 0;
  std::uint32_t min_spatial_segmentation_idc = 0;
  std::uint32_t max_bytes_per_pic_denom = 0;
  std::uint32_t max_bits_per_min_cu_denom = 0;
  std::uint32_t log2_max_mv_length_horizontal = 0;
  std::uint32_t log2_max_mv_length_vertical = 0;
};

struct H265SpsRecord {
  std::uint8_t sps_video_parameter_set_id = 0;
  std::uint8_t sps_max_sub_layers_minus1 = 0;
  std::uint8_t sps_temporal_id_nesting_flag = 0;
  H265ProfileTierLevel profile_tier_level;
  std::uint32_t sps_seq_parameter_set_id = 0;
  std::uint32_t chroma_format_idc = 0;
  std::uint8_t separate_colour_plane_flag = 0;
  std::uint32_t pic_width_in_luma_samples = 0;
  std::uint32_t pic_height_in_luma_samples = 0;
  std::uint8_t conformance_window_flag = 0;
  std::uint32_t conf_win_left_offset = 0;
  std::uint32_t conf_win_right_offset = 0;
  std::uint32_t conf_win_top_offset = 0;
  std::uint32_t conf_win_bottom_offset = 0;
  std::uint32_t bit_depth_luma_minus8 = 0;
  std::uint32_t bit_depth_chroma_minus8 = 0;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4 = 0;
  std::uint8_t sps_sub_layer_ordering_info_present_flag = 0;
  H265SubLayerOrdering ordering;
  std::uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  std::uint32_t log2_diff_max_min_luma_coding_block_size = 0;
  std::uint32_t log2_min_luma_transform_block_size_minus2 = 0;
  std::uint32_t log2_diff_max_min_luma_transform_block_size = 0;
  std::uint32_t max_transform_hierarchy_depth_inter = 0;
  std::uint32_t max_transform_hierarchy_depth_intra = 0;
  std::uint8_t scaling_list_enabled_flag = 0;
  std::uint8_t sps_scaling_list_data_present_flag = 0;
  H265ScalingListData scaling_list_data;
  std::uint8_t amp_enabled_flag = 0;
  std::uint8_t sample_adaptive_offset_enabled_flag = 0;
  std::uint8_t pcm_enabled_flag = 0;
  std::uint8_t pcm_sample_bit_depth_luma_minus1 = 0;
  std::uint8_t pcm_sample_bit_depth_chroma_minus1 = 0;
  std::uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0;
  std::uint32_t log2_diff_max_min_pcm_luma_coding_block_size = 0;
  std::uint8_t pcm_loop_filter_disabled_flag = 0;
  std::uint32_t num_short_term_ref_pic_sets = 0;
  std::vector<H265StRefPicSet> st_ref_pic_set;
  std::uint8_t long_term_ref_pics_present_flag = 0;
  std::uint32_t num_long_term_ref_pics_sps = 0;
  std::vector<std::uint32_t> lt_ref_pic_poc_lsb_sps;
  std::vector<std::uint8_t> used_by_curr_pic_lt_sps_flag;
  std::uint8_t sps_temporal_mvp_enabled_flag = 0;
  std::uint8_t strong_intra_smoothing_enabled_flag = 0;
  std::uint8_t vui_parameters_present_flag = 0;
  H265VuiParameters vui;
};

struct H265PpsRecord {
  std::uint8_t pps_pic_parameter_set_id = 0;
  std::uint8_t pps_seq_parameter_set_id = 0;
  std::uint8_t dependent_slice_segments_enabled_flag = 0;
  std::uint8_t output_flag_present_flag = 0;
  std::uint8_t num_extra_slice_header_bits = 0;
};

// Owned by the caller and handed to every ParseSliceHeader; fields a call does
// not read keep their value.
struct H265SliceHeader {
  std::uint8_t first_slice_segment_in_pic_flag = 0;
  std::uint8_t no_output_of_prior_pics_flag = 0;
  std::uint8_t slice_pic_parameter_set_id = 0;
  std::vector<std::uint8_t> slice_reserved_flag;
  std::uint8_t slice_type = 0;
};

// The parameter sets of one stream. Parses take NAL units with emulation
// prevention bytes still present.
class H265ParseState {
 public:
  void Init();

  // From the two-byte NAL header on. Return the set's id (the PPS: its low 8
  // bits).
  std::uint8_t ParseVps(const std::uint8_t* data, std::uint32_t length);
  std::uint32_t ParseSps(const std::uint8_t* data, std::uint32_t length);
  std::uint8_t ParsePps(const std::uint8_t* data, std::uint32_t length);
  // From after the two-byte NAL header. 1 when parsed, 0 when nothing was read
  // (no data or no PPS held).
  int ParseSliceHeader(const std::uint8_t* data, std::uint32_t length, std::uint32_t nal_unit_type,
                       H265SliceHeader& header);

  bool HasVps(std::uint32_t id) const;
  bool HasSps(std::uint32_t id) const;
  bool HasPps(int id) const;
  // Luma size of the SPS at index 0, uncropped; 1 when no SPS is held.
  std::uint32_t GetWidth() const;
  std::uint32_t GetHeight() const;

  std::uint32_t frame_rate = 30;

 private:
  void ApplyTiming(std::uint32_t num_units_in_tick, std::uint32_t time_scale);
  void ParseVuiParameters(H265BitReader& reader, const H265SpsRecord& sps, H265VuiParameters& vui);

  std::vector<H265VpsRecord> vps_;
  std::vector<H265SpsRecord> sps_;
  std::vector<H265PpsRecord> pps_;
};

}  // namespace corvane

#endif  // CORVANE_RTSP_CODECS_H265_BITSTREAM_H_
