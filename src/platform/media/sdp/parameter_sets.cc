/*
 * Looks up the parameter-set keys of a format and decodes each list; an absent key reads as empty
 * text and so gives no units.
 */
#include "platform/media/sdp/parameter_sets.h"

#include "platform/media/rtsp/base64.h"
#include "platform/media/rtsp/text.h"

namespace media {

std::vector<NalUnit> DecodeParameterSetList(std::string_view list) {
  std::vector<NalUnit> units;
  for (std::string_view entry : SplitTrimmed(list, ',')) {
    // Decoded units count towards the limit, so skipped entries do not use it up.
    if (units.size() == kMaxParameterSets) break;
    if (entry.empty()) continue;
    std::optional<std::vector<std::uint8_t>> unit = Base64Decode(entry);
    if (unit && !unit->empty()) units.push_back(std::move(*unit));
  }
  return units;
}

std::vector<NalUnit> H264ParameterSetsOf(const FormatParameters& parameters) {
  return DecodeParameterSetList(parameters.Get("sprop-parameter-sets"));
}

H265ParameterSets H265ParameterSetsOf(const FormatParameters& parameters) {
  // The order must match the members of H265ParameterSets: all three have the same type, so a swap
  // would still compile.
  return {DecodeParameterSetList(parameters.Get("sprop-vps")), DecodeParameterSetList(parameters.Get("sprop-sps")),
          DecodeParameterSetList(parameters.Get("sprop-pps"))};
}

}  // namespace media
