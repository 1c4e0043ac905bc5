// The records of the camera's event block and the events of its frame header.
#include "rtsp/input/event_block.h"

#include "camera/input/frame_extension.h"
#include "platform/media/byte_reader.h"

namespace corvane {
namespace {

constexpr std::uint8_t kLongLength = 0x80;    // 0x80 + n: the length follows in n bytes
constexpr std::size_t kMaxLengthBytes = 4;    // n beyond this gives length 0
constexpr std::size_t kFrameHeaderSize = 20;  // the extension words follow
constexpr std::size_t kFlagsOffset = 8;       // u32
constexpr std::size_t kFlags2Offset = 12;     // u8
constexpr std::size_t kWordCountOffset = 19;  // u8
constexpr std::uint8_t kTaggedItems = 0x08;   // in flags2
constexpr std::uint32_t kHighInputsSent = 1u << 9;
constexpr unsigned kLowInputsShift = 24;  // inputs 0-3
constexpr unsigned kHighInputsShift = 5;  // inputs 4-7

}  // namespace

EventBlockReader::EventBlockReader(std::span<const std::uint8_t> block) : block_(block), position_(kHeaderSize) {}

std::optional<EventRecord> EventBlockReader::Next() {
  while (position_ < block_.size() && block_[position_] == 0) ++position_;
  if (position_ >= block_.size()) return std::nullopt;

  media::ByteReader reader(block_.subspan(position_));
  EventRecord record;
  record.type = reader.ReadU8();
  const std::uint8_t first = reader.ReadU8();
  std::uint64_t length = first;
  if (first >= kLongLength) {
    const std::size_t count = first - kLongLength;
    length = 0;
    if (count >= 1 && count <= kMaxLengthBytes) {
      for (std::size_t i = 0; i < count; ++i) length = length << 8 | reader.ReadU8();
    } else {
      reader.Skip(count);
    }
  }
  if (!reader.ok()) {
    position_ = block_.size();
    return std::nullopt;
  }
  record.whole = length <= reader.Remaining();
  if (record.whole) {
    record.value = reader.ReadBytes(static_cast<std::size_t>(length));
    position_ += reader.Consumed();
  } else {
    position_ = block_.size();
  }
  return record;
}

bool FrameHeaderEvents::InputLevel(std::uint32_t input) const {
  if (input < 4) return (flags >> (kLowInputsShift + input)) & 1u;
  if (input >= kInputs || !(flags & kHighInputsSent)) return false;
  return (flags >> (kHighInputsShift + input - 4)) & 1u;
}

std::optional<FrameHeaderEvents> ReadFrameHeaderEvents(std::span<const std::uint8_t> value) {
  if (value.size() < kFrameHeaderSize) return std::nullopt;
  const std::size_t wordBytes = std::size_t{4} * value[kWordCountOffset];
  if (value.size() - kFrameHeaderSize < wordBytes) return std::nullopt;

  FrameHeaderEvents events;
  events.flags = ReadU32BE(value.data() + kFlagsOffset);
  const bool tagged = (value[kFlags2Offset] & kTaggedItems) != 0;
  ParseFrameExtension(value.data() + kFrameHeaderSize, tagged, wordBytes, events.motion, events.event,
                      events.videoLoss);
  return events;
}

}  // namespace corvane
