// What every clip of the simulated camera says about its pictures, whatever the codec: the rate at which
// they are shown and the type that the camera's frame header gives each (frame_header.h).
#ifndef CORVANE_TOOLS_CAMERA_CLIP_PICTURE_H_
#define CORVANE_TOOLS_CAMERA_CLIP_PICTURE_H_

#include <cstdint>

namespace corvane::camera_sim {

struct FrameRate {
  std::uint32_t pictures = 25;  // per `seconds`
  std::uint32_t seconds = 1;
};

// A clip's rate when the clip states none, or none that the camera takes (outside 1 to 240 a second).
inline constexpr FrameRate kDefaultFrameRate{25, 1};
inline constexpr std::uint32_t kMaxPicturesPerSecond = 240;

// How the camera's frame header names a picture's type: by the type of its first slice or plane.
enum class PictureType : std::uint8_t { kI = 0, kP = 1, kB = 2 };

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CLIP_PICTURE_H_
