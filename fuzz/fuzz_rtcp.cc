// Compound RTCP packets, valid or not.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/media/rtp/rtcp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  media::ParseRtcpCompound(std::span<const std::uint8_t>(data, size));
  return 0;
}
