// The event block that the camera of the current firmware puts in the RTP header extension of the packet
// that opens each video picture: the camera's frame header (frame_header.h), with its event extension
// words, as one record. All values are big-endian.
//
//   RTP header extension   profile word (u16) kEventBlockProfile, length in 32-bit words (u16), then:
//   record                 type 1 (u8), length 40 (u8, the short form: below 0x80), value: the frame header
//                          with codec tag "H264" and its five extension words
//   padding                zero bytes up to a 32-bit word (2 bytes)
//
// The older firmware carries the same record in front of the frame's payload instead (legacy_rtp.h).
#ifndef CORVANE_TOOLS_CAMERA_EVENT_BLOCK_H_
#define CORVANE_TOOLS_CAMERA_EVENT_BLOCK_H_

#include <cstdint>
#include <string>

#include "camera/camera_events.h"
#include "camera/clip_picture.h"

namespace corvane::camera_sim {

inline constexpr std::uint16_t kEventBlockProfile = 0x0001;
inline constexpr std::uint8_t kFrameHeaderRecord = 1;  // the record's type: the older firmware's app_data
inline constexpr std::size_t kEventBlockSize = 48;     // the whole header extension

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
