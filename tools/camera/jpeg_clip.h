// A Motion JPEG clip that the simulated camera streams: JPEG pictures one after another (ISO/IEC 10918-1
// interchange format), as `ffmpeg -c:v mjpeg -f mjpeg` writes them. Every picture is a key picture; they
// are shown at 25 a second (the format states no rate).
//
// The older firmware carries its frame header in an APP2 segment of each JPEG it sends, right after SOI:
//
//   FF D8                 SOI
//   FF E2, length (u16)   APP2: the length counts itself and the frame header that follows
//   frame header          frame_header.h, codec tag "JPEG"
//   the picture's own segments after its SOI, unchanged
#ifndef CORVANE_TOOLS_CAMERA_JPEG_CLIP_H_
#define CORVANE_TOOLS_CAMERA_JPEG_CLIP_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/clip_picture.h"

namespace corvane::camera_sim {

struct JpegClip {
  std::vector<std::string> pictures;  // each from its SOI to its EOI
  FrameRate frame_rate = kDefaultFrameRate;
};

// The clip in these bytes; none, with a reason in *error, when they are not whole JPEG pictures.
std::optional<JpegClip> ParseJpegClip(std::string_view bytes, std::string* error);

// The picture with the frame header in an APP2 segment after its SOI.
std::string JpegWithFrameHeader(std::string_view picture, std::string_view frame_header);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_JPEG_CLIP_H_
