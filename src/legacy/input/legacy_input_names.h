// The candidate lists that only the older firmware's setup reading uses: the dotted family's names, and the
// four lists by which each capability family is recognised. What the RTSP input reads alike is in
// camera/cgi/param_candidates.h. `c` is the camera channel index. Internal to the legacy input's files.
#ifndef CORVANE_LEGACY_INPUT_LEGACY_INPUT_NAMES_H_
#define CORVANE_LEGACY_INPUT_LEGACY_INPUT_NAMES_H_

#include <cstdint>

#include "camera/cgi/camera_params.h"
#include "camera/cgi/param_candidates.h"

namespace corvane::legacy_names {

using candidates::Names;

// The MJPEG resource of a camera that names none.
inline constexpr const char* kDefaultHttpAccessName = "video.mjpg";

// "video.codectype".
Names DottedCodec();
// "video.size", "video.size.<c>".
Names DottedSize(std::uint32_t c);
// "video.actualmodulation", "video_actualmodulation".
Names DottedModulation();
// "network.accessname", "network_accessname".
Names DottedAccessName();
// "system_info_modelname".
Names Model();

// A capability family: the camera's codecs, its video standard, its resolutions and its first RTSP resource.
struct FamilyNames {
  Names codec;
  Names standard;
  Names resolutions;
  Names rtspAccess;
};
// Names without a channel: "capability_videoin_resolution", the standard under one of four names.
FamilyNames Global();
// Names per channel: "capability_videoin_c<c>_resolution", "videoin_c<c>_cmosfreq" or "videoin_c<c>_mode".
FamilyNames Channel(std::uint32_t c);

bool Found(const CameraParams& params, const Names& names);
// Whether every list of the family finds a name.
bool AllFound(const CameraParams& params, const FamilyNames& family);

}  // namespace corvane::legacy_names

#endif  // CORVANE_LEGACY_INPUT_LEGACY_INPUT_NAMES_H_
