// An H.264 clip that the simulated camera streams: an Annex-B byte stream (as `ffmpeg -f h264` writes it),
// cut into its NAL units and pictures (access units) in decoding order, each with its place in presentation
// order (B pictures are presented before the picture decoded ahead of them), with the parameter sets for the
// SDP and the frame rate that its SPS states.
//
// The camera reads the clip itself, only as far as streaming it needs, so that it shares no reading with
// the plug-in under test.
#ifndef CORVANE_TOOLS_CAMERA_H264_CLIP_H_
#define CORVANE_TOOLS_CAMERA_H264_CLIP_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/clip_picture.h"

namespace corvane::camera_sim {

struct H264Picture {
  std::vector<std::string> units;  // NAL units, without start codes, in stream order
  bool key = false;                // holds an IDR slice
  PictureType type = PictureType::kI;
  std::size_t annex_b_size = 0;  // the picture's bytes with a 4-byte start code in front of each unit
  std::size_t presentation = 0;  // its place in presentation order, counted from the clip's start
};

struct H264Clip {
  std::vector<H264Picture> pictures;
  std::string sps;  // the first of each, for sprop-parameter-sets
  std::string pps;
  // From the SPS's timing information; 25 per second without any, or outside 1 to 240 a second.
  FrameRate frame_rate;
  bool frame_rate_from_sps = false;
};

// Clips larger than this are refused: the camera holds its clip in memory.
inline constexpr std::size_t kMaxClipBytes = std::size_t{256} * 1024 * 1024;

// The clip in these bytes; none, with a reason in *error, when they hold no SPS, PPS or picture, or when
// the first picture is not a key picture (a loop restarts there).
std::optional<H264Clip> ParseH264Clip(std::string_view annex_b, std::string* error);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_H264_CLIP_H_
