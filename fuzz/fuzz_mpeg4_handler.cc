// MPEG-4 Visual payloads as the media layer hands them to the MPEG-4 handler (handler_harness.h gives the
// input's layout). The first byte's low bit says whether the first payload is instead the SDP's hex
// configuration text. Every frame must lie within the buffer, and the layer header reader within the frame.
#include <cstdlib>

#include "handler_harness.h"
#include "rtsp/handlers/mpeg4_packet_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  MediaBuffer video("   Video Buffer", 0x40000, 0x400000, 1.05f);
  MediaBuffer user_data("Userdata Buffer", 256, 0x10000, 256u);
  Mpeg4PacketHandler handler(&video, &user_data);
  corvane::fuzz::Loader loader(video, false);
  corvane::fuzz::Payloads payloads({data + 1, size - 1});
  std::span<const std::uint8_t> payload;
  if ((data[0] & 1) != 0 && payloads.Next(payload)) {
    handler.SetConfig(reinterpret_cast<const char*>(payload.data()), static_cast<std::uint32_t>(payload.size()));
  }
  while (payloads.Next(payload)) {
    const std::uint32_t frame = handler.ProcessPacket(loader.Load(payload), 0);
    if (frame > video.GetCapacity()) std::abort();
    if (frame > 0 && (handler.GetFrameType() < 1 || handler.GetFrameType() > 4)) std::abort();
    if (frame > 0 && frame != payload.size() && frame != payload.size() + handler.configuration().size()) std::abort();
  }
  return 0;
}
