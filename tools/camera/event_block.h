// The event block that the camera puts in the RTP header extension of the packet that opens each video
// picture: the camera's frame header, with its event extension words, as one record. All values are
// big-endian.
//
//   RTP header extension   profile word (u16) kEventBlockProfile, length in 32-bit words (u16), then:
//   record                 type 1 (u8), length 40 (u8, the short form: below 0x80), value:
//     frame header         frame length (u32), codec tag "H264", flags (u32), flags2 (u8) 0x08 (items
//                          follow the bit block), seconds (u32), milliseconds (u16), N = 5 (u8)
//     extension words      20 bytes: the bit block, then one tagged item
//       bit block          from the first byte's most significant bit: for each of the 3 motion windows a
//                          presence bit 1 and 48 bits whose first is the window's triggered flag; then the
//                          video-loss bit; zero bits up to the byte (19 bytes)
//       item               0xE1 while the PIR sensor is on, else 0xE0
//   padding                zero bytes up to a 32-bit word (2 bytes)
//
//   flags                  bits 28-31 the picture type (0 I, 1 P, 2 B); bits 24-27 the levels of inputs
//                          0-3; bit 9 set: bits 5-8 hold the levels of inputs 4-7
#ifndef CORVANE_TOOLS_CAMERA_EVENT_BLOCK_H_
#define CORVANE_TOOLS_CAMERA_EVENT_BLOCK_H_

#include <cstdint>
#include <string>

#include "camera/camera_events.h"
#include "camera/h264_clip.h"

namespace corvane::camera_sim {

inline constexpr std::uint16_t kEventBlockProfile = 0x0001;
inline constexpr std::size_t kEventBlockSize = 48;  // the whole header extension

struct EventBlockFrame {
  std::uint32_t length = 0;  // the picture's Annex-B bytes
  PictureType type = PictureType::kI;
  std::uint32_t seconds = 0;  // the camera's wall-clock time of the picture
  std::uint16_t milliseconds = 0;
};

// The header extension for a picture of a camera channel, with the events as they are now.
std::string EventBlock(const CameraEvents& events, int channel, const EventBlockFrame& frame);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_EVENT_BLOCK_H_
