// The H.265 handler fed an SDP's sprop-vps, sprop-sps and sprop-pps and then NAL units (video_handler_input.h);
// this also drives the VPS, SPS, PPS and slice-header parsers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "rtsp/handlers/h265_packet_handler.h"
#include "video_handler_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MediaBuffer video("   Video Buffer", 0x40000, 0x400000, 1.05f);
  MediaBuffer user_data("Userdata Buffer", 256, 0x10000, 256u);
  ipcam::H265PacketHandler handler(&video, &user_data);
  media::ByteReader input(std::span<const std::uint8_t>(data, size));
  for (int i = 0; i < 3; ++i) {
    const std::string sprop = fuzz::NextParameterSetText(input);
    handler.SetSPropParameterSets(sprop.data(), static_cast<std::uint32_t>(sprop.size()));
  }
  fuzz::FeedPayloads(input, video, user_data, handler);
  return 0;
}
