// The input of the H.264 and H.265 handler fuzzers: parameter-set texts as an SDP carries them, then payloads as
// the subsession's source writes them into the video buffer.
//
//   text     u8 header: bit 7 set: the next (header & 0x7F) bytes as they stand; else (header & 3) units, each
//            a u8 length and its bytes, written as a comma-separated Base64 list
//   payload  u16 length (cut to what is left), u8 time step, the bytes; repeated to the end
//
// Every frame a handler hands back must lie in the video buffer, stay within 4 MiB and begin with a start code.
#ifndef CORVANE_FUZZ_VIDEO_HANDLER_INPUT_H_
#define CORVANE_FUZZ_VIDEO_HANDLER_INPUT_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/media/byte_reader.h"
#include "platform/media/rtsp/base64.h"
#include "rtsp/handlers/packet_handler.h"
#include "rtsp/media/media_buffer.h"

namespace fuzz {

inline std::string NextParameterSetText(media::ByteReader& input) {
  const std::uint8_t header = input.ReadU8();
  if ((header & 0x80) != 0) return std::string(input.ReadText(std::min<std::size_t>(header & 0x7F, input.Remaining())));
  std::string text;
  for (int i = 0; i < (header & 3); ++i) {
    const std::uint8_t length = input.ReadU8();
    if (!text.empty()) text += ',';
    text += media::Base64Encode(input.ReadBytes(std::min<std::size_t>(length, input.Remaining())));
  }
  return text;
}

inline void FeedPayloads(media::ByteReader& input, MediaBuffer& video, MediaBuffer& user_data,
                         VideoMediaSessionPacketHandler& handler) {
  constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
  std::uint64_t time = 0;
  while (input.Remaining() >= 3) {
    const std::uint16_t length = input.ReadU16BE();
    time += input.ReadU8();
    const auto payload = input.ReadBytes(std::min<std::size_t>(length, input.Remaining()));
    std::uint32_t granted = 0;
    std::uint8_t* target = video.GetBuffer(static_cast<std::uint32_t>(payload.size()), &granted);
    if (target == nullptr || granted < payload.size()) continue;
    if (!payload.empty()) std::memcpy(target, payload.data(), payload.size());
    const std::uint32_t frame = handler.ProcessPacket(static_cast<std::uint32_t>(payload.size()), time);
    if (frame > video.GetCapacity() || frame > 0x400000) __builtin_trap();
    if (frame != 0 && (frame < sizeof kStartCode || std::memcmp(video.GetData(), kStartCode, 4) != 0)) __builtin_trap();
    if (handler.user_data_ready() && user_data.GetData() == nullptr) __builtin_trap();
  }
}

}  // namespace fuzz

#endif  // CORVANE_FUZZ_VIDEO_HANDLER_INPUT_H_
