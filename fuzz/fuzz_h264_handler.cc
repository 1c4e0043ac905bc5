// The H.264 handler fed an SDP's sprop-parameter-sets and then NAL units (video_handler_input.h); this also
// drives the SPS parser, through the SPS in front of each key frame.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rtsp/handlers/h264_packet_handler.h"
#include "video_handler_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MediaBuffer video("   Video Buffer", 0x40000, 0x400000, 1.05f);
  MediaBuffer user_data("Userdata Buffer", 256, 0x10000, 256u);
  H264PacketHandler handler(&video, &user_data);
  media::ByteReader input(std::span<const std::uint8_t>(data, size));
  const std::string sprop = fuzz::NextParameterSetText(input);
  handler.SetSPropParameterSets(sprop.data(), static_cast<std::uint32_t>(sprop.size()));
  fuzz::FeedPayloads(input, video, user_data, handler);
  return 0;
}
