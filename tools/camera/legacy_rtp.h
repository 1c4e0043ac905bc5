// What the older firmware's RTP carries besides the payload (its RTSP is otherwise the current firmware's,
// rtsp_service.h): the packet that opens each frame, video or audio, has the X bit, and its header
// extension holds the camera's frame header (frame_header.h) as an info struct, placed so that the
// frame's payload follows the struct at once, where the RTP payload begins:
//
//   profile word (u16) kEventBlockProfile, length in 32-bit words (u16)
//   00 00           zero bytes in front of the struct, so that it ends on a 32-bit word
//   type 1 (u8)     app_data
//   length (u8)     the frame header's size (below 0x80: the short form)
//   frame header    40 bytes for video, 20 for audio
//
// A frame ends with the marker bit. Every audio packet is a frame of its own: X bit, frame header "PCMU"
// and marker. Video keeps a picture's packets together, so that no audio comes between them, and an H.264
// key picture always comes with the clip's parameter sets in front.
#ifndef CORVANE_TOOLS_CAMERA_LEGACY_RTP_H_
#define CORVANE_TOOLS_CAMERA_LEGACY_RTP_H_

#include <string>
#include <string_view>

namespace corvane::camera_sim {

// The header extension that carries the frame header.
std::string InfoStructExtension(std::string_view frame_header);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_LEGACY_RTP_H_
