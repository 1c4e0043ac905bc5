// JPEG pictures as the media layer hands them to the JPEG handler (handler_harness.h gives the input's
// layout). Each must come back whole and in place, and nothing behind it may be read.
#include <cstdlib>

#include "handler_harness.h"
#include "rtsp/handlers/jpeg_packet_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MediaBuffer video("   Video Buffer", 0x40000, 0x400000, 1.05f);
  JpegPacketHandler handler(&video);
  corvane::fuzz::Loader loader(video, true);
  corvane::fuzz::Payloads payloads({data, size});
  for (std::span<const std::uint8_t> payload; payloads.Next(payload);) {
    const std::uint32_t length = loader.Load(payload);
    const std::uint32_t frame = handler.ProcessPacket(length, 0);
    if (frame != length) std::abort();
  }
  return 0;
}
