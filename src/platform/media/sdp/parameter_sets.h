// Parameter sets that an SDP carries in a=fmtp, so a decoder can start before the stream repeats them.
//
//   H.264 (RFC 6184 section 8.1):  sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==
//   H.265 (RFC 7798 section 7.1):  sprop-vps=QAEMAf//...;sprop-sps=QgEBAWAA...;sprop-pps=RAHA8vA8kAA=
//
// Each value is a comma-separated list of Base64 NAL units (without start codes). An entry that is empty
// or not Base64 is skipped, and the others are kept; at most kMaxParameterSets of a list are taken.
#ifndef CORVANE_PLATFORM_MEDIA_SDP_PARAMETER_SETS_H_
#define CORVANE_PLATFORM_MEDIA_SDP_PARAMETER_SETS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/media/sdp/format_parameters.h"

namespace media {

using NalUnit = std::vector<std::uint8_t>;

inline constexpr std::size_t kMaxParameterSets = 32;

// The NAL units of one comma-separated Base64 list, in order.
std::vector<NalUnit> DecodeParameterSetList(std::string_view list);

// sprop-parameter-sets of an H.264 format: its SPS and PPS NAL units, in the order given.
std::vector<NalUnit> H264ParameterSetsOf(const FormatParameters& parameters);

struct H265ParameterSets {
  std::vector<NalUnit> vps;
  std::vector<NalUnit> sps;
  std::vector<NalUnit> pps;
};

H265ParameterSets H265ParameterSetsOf(const FormatParameters& parameters);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_SDP_PARAMETER_SETS_H_
