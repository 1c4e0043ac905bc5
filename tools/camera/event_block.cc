#include "camera/event_block.h"

#include <array>

namespace corvane::camera_sim {
namespace {

constexpr std::uint8_t kFrameHeaderRecord = 1;
constexpr std::uint8_t kTaggedItems = 0x08;  // flags2
constexpr std::uint8_t kPirOff = 0xE0;
constexpr std::uint8_t kPirOn = 0xE1;
constexpr std::size_t kFrameHeaderSize = 20;
constexpr std::size_t kBitBlockSize = 19;  // 1 + 6 bytes for each of the 3 windows
constexpr std::size_t kExtensionWords = 5;
constexpr std::size_t kRecordValueSize = kFrameHeaderSize + 4 * kExtensionWords;
constexpr std::size_t kMotionEntryBits = 49;  // the presence bit and 48 bits of window data
constexpr std::uint32_t kHighInputsPresent = 1u << 9;

void PutU16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xff);
  out += static_cast<char>(value & 0xff);
}

void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xffff);
}

std::uint32_t Flags(const CameraEvents& events, PictureType type) {
  std::uint32_t flags = static_cast<std::uint32_t>(type) << 28 | kHighInputsPresent;
  for (int input = 0; input < 4; ++input) {
    if (events.inputs[static_cast<std::size_t>(input)]) flags |= 1u << (24 + input);
    if (events.inputs[static_cast<std::size_t>(input + 4)]) flags |= 1u << (5 + input);
  }
  return flags;
}

std::array<std::uint8_t, kBitBlockSize> BitBlock(const ChannelEvents& channel) {
  std::array<std::uint8_t, kBitBlockSize> block{};
  const auto set = [&block](std::size_t bit) { block[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8); };
  for (std::size_t window = 0; window < ChannelEvents::kMotionWindows; ++window) {
    set(window * kMotionEntryBits);  // present
    if (channel.motion[window]) set(window * kMotionEntryBits + 1);
  }
  if (channel.video_loss) set(ChannelEvents::kMotionWindows * kMotionEntryBits);
  return block;
}

}  // namespace

std::string EventBlock(const CameraEvents& events, int channel, const EventBlockFrame& frame) {
  std::string block;
  block.reserve(kEventBlockSize);
  PutU16(block, kEventBlockProfile);
  PutU16(block, (kEventBlockSize - 4) / 4);
  block += static_cast<char>(kFrameHeaderRecord);
  block += static_cast<char>(kRecordValueSize);

  PutU32(block, frame.length);
  block += "H264";
  PutU32(block, Flags(events, frame.type));
  block += static_cast<char>(kTaggedItems);
  PutU32(block, frame.seconds);
  PutU16(block, frame.milliseconds);
  block += static_cast<char>(kExtensionWords);

  for (const std::uint8_t byte : BitBlock(events.Channel(channel))) block += static_cast<char>(byte);
  block += static_cast<char>(events.pir ? kPirOn : kPirOff);
  block.resize(kEventBlockSize, '\0');
  return block;
}

}  // namespace corvane::camera_sim
