/*
 * Builds the RTP header extension for one picture by wrapping the camera's frame header in a
 * record.
 */
#include "camera/event_block.h"

#include "camera/frame_header.h"

namespace corvane::camera_sim {

std::string EventBlock(const CameraEvents& events, int channel, const EventBlockFrame& frame) {
  std::string block;
  block.reserve(kEventBlockSize);
  PutU16(block, kEventBlockProfile);
  // RTP counts this length in words without the extension's first four bytes: (48 - 4) / 4 = 11.
  PutU16(block, (kEventBlockSize - 4) / 4);
  block += static_cast<char>(kFrameHeaderRecord);
  block += static_cast<char>(kVideoFrameHeaderSize);
  block += VideoFrameHeader(events, channel, {kH264Tag, frame.type, frame.length, {frame.seconds, frame.milliseconds}});
  // 4 + 2 + 40 bytes are written; two zeros fill the last word.
  block.resize(kEventBlockSize, '\0');
  return block;
}

}  // namespace corvane::camera_sim
