// The little of H.264's syntax (ITU-T H.264) that the simulated camera reads from its clip: from the SPS, the
// fields that slice headers depend on and the frame rate; from a slice header, the slice type and the
// picture order count's low bits. Units are NAL units without start code, header byte included.
#ifndef CORVANE_TOOLS_CAMERA_H264_SYNTAX_H_
#define CORVANE_TOOLS_CAMERA_H264_SYNTAX_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "camera/h264_clip.h"

namespace corvane::camera_sim {

struct SequenceFields {
  bool separate_colour_plane = false;
  int frame_num_bits = 4;
  std::uint32_t order_type = 0;  // pic_order_cnt_type
  int order_lsb_bits = 4;        // with order type 0
  bool frame_mbs_only = true;
  std::optional<FrameRate> frame_rate;  // from the VUI's timing information, when it has any
};

// None when the SPS cannot be read as far as the slice header fields.
std::optional<SequenceFields> ReadSequenceFields(std::string_view sps);

struct SliceFields {
  PictureType type = PictureType::kI;      // SP counts as P, SI as I
  std::optional<std::uint32_t> order_lsb;  // pic_order_cnt_lsb; none with order types 1 and 2
};

SliceFields ReadSliceFields(std::string_view slice, const SequenceFields& sequence);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_H264_SYNTAX_H_
