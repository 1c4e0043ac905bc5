// The syntax structures that the H.265 parameter sets share (profile_tier_level, the sub-layer ordering
// info, scaling_list_data, st_ref_pic_set and hrd_parameters), read into the records of h265_bitstream.h,
// and the standard's bounds on the ids and counts that size a list or a loop. Only the parameter-set
// parsers of h265_bitstream.cc use them; a value beyond its bound throws std::out_of_range.
#ifndef CORVANE_RTSP_CODECS_H265_SYNTAX_STRUCTURES_H_
#define CORVANE_RTSP_CODECS_H265_SYNTAX_STRUCTURES_H_

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "rtsp/codecs/h265_bitstream.h"

namespace corvane {

// The largest values the standard allows for the ids and counts that size a
// list or a loop.
inline constexpr std::uint32_t kMaxSpsId = 15;
inline constexpr std::uint32_t kMaxLayerSetsMinus1 = 1023;
inline constexpr std::uint32_t kMaxShortTermRefPicSets = 64;
inline constexpr std::uint32_t kMaxLongTermRefPicsSps = 32;
inline constexpr std::uint32_t kMaxDpbSize = 16;

inline std::uint32_t Bounded(std::uint32_t value, std::uint32_t max, const char* what) {
  if (value > max) throw std::out_of_range(what);
  return value;
}

void ParseProfileTierLevel(H265BitReader& r, H265ProfileTierLevel& ptl, bool profile_present,
                           std::uint32_t max_sub_layers_minus1);
// All sub-layers when the present flag is set, else only the highest (the others stay 0).
void ParseSubLayerOrdering(H265BitReader& r, H265SubLayerOrdering& o, bool all, std::uint32_t max_sub_layers_minus1);
void ParseScalingListData(H265BitReader& r, H265ScalingListData& s);
// Set `index` of `sets`, which the caller has sized; an inter-predicted set reads the one before it.
void ParseStRefPicSet(H265BitReader& r, std::vector<H265StRefPicSet>& sets, std::uint32_t index,
                      std::uint32_t max_pics);
void ParseHrdParameters(H265BitReader& r, H265HrdParameters& h, bool common_inf_present,
                        std::uint32_t max_sub_layers_minus1);

}  // namespace corvane

#endif  // CORVANE_RTSP_CODECS_H265_SYNTAX_STRUCTURES_H_
