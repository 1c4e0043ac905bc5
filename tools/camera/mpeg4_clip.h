// An MPEG-4 part 2 clip that the simulated camera streams: a visual elementary stream (ISO/IEC 14496-2), as
// `ffmpeg -c:v mpeg4 -f m4v` writes it, cut into its pictures in decoding order. A picture is its VOP with
// the headers in front of it (visual object sequence, visual object, VOL, user data, GOV): joined, the
// pictures are the clip's bytes again. A key picture (an I-VOP) that comes without a VOL gets the clip's
// configuration in front, so that a client can start at any key picture.
//
// The frame rate is the VOL's: vop_time_increment_resolution over fixed_vop_time_increment, or the
// resolution alone when the rate is not fixed (FFmpeg's time base is one picture); 25 a second without.
//
// The camera reads the clip itself, only as far as streaming it needs, so that it shares no reading with
// the plug-in under test.
#ifndef CORVANE_TOOLS_CAMERA_MPEG4_CLIP_H_
#define CORVANE_TOOLS_CAMERA_MPEG4_CLIP_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/clip_picture.h"

namespace corvane::camera_sim {

struct Mpeg4Picture {
  std::string bytes;                   // from the start code of its first header to the end of its VOP
  bool key = false;                    // an I-VOP
  PictureType type = PictureType::kI;  // an S-VOP counts as P
  std::size_t presentation = 0;        // its place in presentation order, counted from the clip's start
};

struct Mpeg4Clip {
  std::vector<Mpeg4Picture> pictures;
  std::string config;              // the first visual object sequence, visual object and VOL headers, for the SDP
  std::uint8_t profile_level = 1;  // of the visual object sequence header; 1 (simple, level 1) without one
  FrameRate frame_rate;
  bool frame_rate_from_vol = false;
};

// The clip in these bytes; none, with a reason in *error, when they hold no VOL or no VOP, or when the
// first picture is not a key picture (a loop restarts there).
std::optional<Mpeg4Clip> ParseMpeg4Clip(std::string_view stream, std::string* error);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_MPEG4_CLIP_H_
