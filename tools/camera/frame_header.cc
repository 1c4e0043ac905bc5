/*
 * Writes the camera's binary frame header, big-endian, into a string. Header lays down the fixed
 * part that video and audio share, with Flags packing picture type and digital inputs into one
 * word. VideoFrameHeader then appends the bit block and the PIR byte, and AudioFrameHeader stops
 * at the fixed part.
 */
#include "camera/frame_header.h"

#include <array>
#include <chrono>

namespace corvane::camera_sim {
namespace {

constexpr std::uint8_t kTaggedItems = 0x08;  // flags2
constexpr std::uint8_t kPirOff = 0xE0;
constexpr std::uint8_t kPirOn = 0xE1;
// 3 windows of 49 bits and the video-loss bit make 148 bits, which need 19 bytes.
constexpr std::size_t kBitBlockSize = 19;  // 1 + 6 bytes for each of the 3 windows
constexpr std::size_t kVideoExtensionWords = (kVideoFrameHeaderSize - kFrameHeaderSize) / 4;
constexpr std::size_t kMotionEntryBits = 49;  // the presence bit and 48 bits of window data
constexpr std::uint32_t kHighInputsPresent = 1u << 9;

// Inputs 0 to 3 go to bits 24 to 27 and inputs 4 to 7 to bits 5 to 8. A P picture with inputs 0
// and 5 on gives 0x11000240.
std::uint32_t Flags(const CameraEvents& events, PictureType type) {
  std::uint32_t flags = static_cast<std::uint32_t>(type) << 28 | kHighInputsPresent;
  for (std::size_t input = 0; input < 4; ++input) {
    if (events.inputs[input]) flags |= 1u << (24 + input);
    if (events.inputs[input + 4]) flags |= 1u << (5 + input);
  }
  return flags;
}

std::array<std::uint8_t, kBitBlockSize> BitBlock(const ChannelEvents& channel) {
  std::array<std::uint8_t, kBitBlockSize> block{};
  // Bits count from the top of each byte: bit 49, where window 1 starts, is 0x40 in byte 6.
  const auto set = [&block](std::size_t bit) { block[bit / 8] |= static_cast<std::uint8_t>(0x80 >> bit % 8); };
  for (std::size_t window = 0; window < ChannelEvents::kMotionWindows; ++window) {
    set(window * kMotionEntryBits);  // present
    if (channel.motion[window]) set(window * kMotionEntryBits + 1);
  }
  if (channel.video_loss) set(ChannelEvents::kMotionWindows * kMotionEntryBits);
  return block;
}

std::string Header(const CameraEvents& events, const FrameHeaderFields& fields, std::uint8_t flags2,
                   std::size_t words) {
  std::string header;
  header.reserve(kFrameHeaderSize + 4 * words);
  PutU32(header, fields.length);
  header += fields.tag.substr(0, 4);
  // Pads a tag shorter than four characters, so that the flags start at byte 8.
  header.resize(8, ' ');
  PutU32(header, Flags(events, fields.type));
  header += static_cast<char>(flags2);
  PutU32(header, fields.time.seconds);
  PutU16(header, fields.time.milliseconds);
  header += static_cast<char>(words);
  return header;
}

}  // namespace

// Only the low 16 bits are written.
void PutU16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xff);
  out += static_cast<char>(value & 0xff);
}

void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value >> 16);
  PutU16(out, value & 0xffff);
}

FrameTime WallClockNow() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return {static_cast<std::uint32_t>(milliseconds / 1000), static_cast<std::uint16_t>(milliseconds % 1000)};
}

std::string VideoFrameHeader(const CameraEvents& events, int channel, const FrameHeaderFields& fields) {
  std::string header = Header(events, fields, kTaggedItems, kVideoExtensionWords);
  for (const std::uint8_t byte : BitBlock(events.Channel(channel))) header += static_cast<char>(byte);
  header += static_cast<char>(events.pir ? kPirOn : kPirOff);
  header.resize(kVideoFrameHeaderSize, '\0');
  return header;
}

std::string AudioFrameHeader(const CameraEvents& events, const FrameHeaderFields& fields) {
  FrameHeaderFields audio = fields;
  // Its value 0 leaves the type bits clear; the inputs are still sent.
  audio.type = PictureType::kI;
  return Header(events, audio, 0, 0);
}

}  // namespace corvane::camera_sim
