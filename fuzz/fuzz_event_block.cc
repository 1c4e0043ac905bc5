// The camera's event block from an RTP header extension: its records, the frame header of each type-1
// record and the extension words after it. The first byte also picks flags2 for a direct read of the rest
// as extension words, so that words longer than a record can hold are reached too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "camera/input/frame_extension.h"
#include "rtsp/input/event_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corvane::EventBlockReader reader(std::span<const std::uint8_t>(data, size));
  while (const std::optional<corvane::EventRecord> record = reader.Next()) {
    if (record->type != 1 || !record->whole) continue;
    if (const std::optional<corvane::FrameHeaderEvents> events = corvane::ReadFrameHeaderEvents(record->value)) {
      for (std::uint32_t input = 0; input < corvane::FrameHeaderEvents::kInputs; ++input) events->InputLevel(input);
    }
  }
  if (size == 0) return 0;
  std::uint8_t motion = 0;
  std::uint8_t event = 0;
  std::uint8_t videoLoss = 0;
  corvane::ParseFrameExtension(data + 1, (data[0] & 0x08) != 0, size - 1, motion, event, videoLoss);
  return 0;
}
