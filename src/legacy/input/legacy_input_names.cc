/*
 * Builds the parameter name lists by which ReadCameraSetup tells the firmware families apart. The
 * names in a list are alternatives, so one hit satisfies it, while a capability family needs a hit
 * in each of its four lists.
 */
#include "legacy/input/legacy_input_names.h"

#include <string>

namespace corvane::legacy_names {

Names DottedCodec() { return {"video.codectype"}; }

Names DottedSize(std::uint32_t c) { return {"video.size", "video.size." + std::to_string(c)}; }

Names DottedModulation() { return {"video.actualmodulation", "video_actualmodulation"}; }

Names DottedAccessName() { return {"network.accessname", "network_accessname"}; }

Names Model() { return {"system_info_modelname"}; }

FamilyNames Global() {
  return {{"capability_videoin_codec"},
          {"status_videoactualmodulation", "videoin_cmosfreq", "videoin_c0_cmosfreq", "status_videomode_c0"},
          {"capability_videoin_resolution"},
          {"network_rtsp_s0_accessname"}};
}

// For channel 1 this gives "videoin_c1_cmosfreq", "videoin_c1_mode" and
// "capability_videoin_c1_resolution". The codec and RTSP names are those of Global(), so only the
// standard and the resolutions set the two families apart.
FamilyNames Channel(std::uint32_t c) {
  const std::string channel = "videoin_c" + std::to_string(c);
  return {{"capability_videoin_codec"},
          {channel + "_cmosfreq", channel + "_mode"},
          {"capability_" + channel + "_resolution"},
          {"network_rtsp_s0_accessname"}};
}

bool Found(const CameraParams& params, const Names& names) {
  CameraParams::const_iterator found;
  return FindParam(params, names, found);
}

bool AllFound(const CameraParams& params, const FamilyNames& family) {
  return Found(params, family.codec) && Found(params, family.standard) && Found(params, family.resolutions) &&
         Found(params, family.rtspAccess);
}

}  // namespace corvane::legacy_names
