// The camera's frame header: the 20 big-endian bytes that the camera puts in front of every media frame of
// its framed streams (VCM packets, the info struct of older RTP, the APP2 segment of a JPEG part) and in the
// event block of its current RTP (event_block.h), with the events of the moment.
//
//   offset  size  field
//        0     4  frame length: the bytes of the frame's payload (for a JPEG, the whole JPEG less 4)
//        4     4  codec tag: "H264", "MP4V" or "JPEG" for video, "PCMU" for audio
//        8     4  flags, below
//       12     1  flags2: 0x08 (the extension words end in tagged items) for video, 0 for audio
//       13     4  time stamp: the camera's wall-clock seconds
//       17     2  and milliseconds
//       19     1  N, the number of 4-byte extension words: 5 for video, 0 for audio
//       20    4N  extension words, for video:
//                   bit block  from the first byte's most significant bit: for each of the 3 motion windows
//                              a presence bit 1 and 48 bits whose first is the window's triggered flag; then
//                              the channel's video-loss bit; zero bits up to the byte (19 bytes)
//                   item       0xE1 while the PIR sensor is on, else 0xE0
//
//   flags  bits 28-31 the picture type (0 I, 1 P, 2 B; 0 for audio); bits 24-27 the levels of inputs 0-3;
//          bit 9 set: bits 5-8 hold the levels of inputs 4-7
#ifndef CORVANE_TOOLS_CAMERA_FRAME_HEADER_H_
#define CORVANE_TOOLS_CAMERA_FRAME_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "camera/camera_events.h"
#include "camera/clip_picture.h"

namespace corvane::camera_sim {

inline constexpr std::size_t kFrameHeaderSize = 20;
inline constexpr std::size_t kVideoFrameHeaderSize = 40;  // with the five extension words

inline constexpr std::string_view kH264Tag = "H264";
inline constexpr std::string_view kMpeg4Tag = "MP4V";
inline constexpr std::string_view kJpegTag = "JPEG";
inline constexpr std::string_view kPcmuTag = "PCMU";
// What a corrupt picture's header names (SimulatedCamera::CorruptStreams): no codec at all.
inline constexpr std::string_view kCorruptTag = "XXXX";

// The camera's wall-clock time of a frame.
struct FrameTime {
  std::uint32_t seconds = 0;
  std::uint16_t milliseconds = 0;
};

FrameTime WallClockNow();

struct FrameHeaderFields {
  std::string_view tag = kH264Tag;  // four characters
  PictureType type = PictureType::kI;
  std::uint32_t length = 0;
  FrameTime time;
};

// A video frame's header with the inputs, and the motion windows and video loss of the camera channel.
std::string VideoFrameHeader(const CameraEvents& events, int channel, const FrameHeaderFields& fields);
// An audio frame's header: the inputs, no extension words.
std::string AudioFrameHeader(const CameraEvents& events, const FrameHeaderFields& fields);

// Big-endian writers of the camera's wire formats.
void PutU16(std::string& out, std::uint32_t value);
void PutU32(std::string& out, std::uint32_t value);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_FRAME_HEADER_H_
