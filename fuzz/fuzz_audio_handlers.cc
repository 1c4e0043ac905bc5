// Audio payloads as the media layer hands them to the audio handlers (handler_harness.h gives the input's
// layout); the first byte chooses the handler. What a handler returns must lie within the buffer, and the
// handlers that only convert in place may read nothing behind their payload.
#include <cstdlib>
#include <memory>

#include "handler_harness.h"
#include "rtsp/handlers/audio_packet_handlers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  MediaBuffer audio("   Audio Buffer", 1024, 0x10000, 1.05f);
  std::unique_ptr<AudioMediaSessionPacketHandler> handler;
  switch (data[0] % 5) {
    case 0: handler = std::make_unique<G726_32AudioPacketHandler>(&audio); break;
    case 1: handler = std::make_unique<L16AudioPacketHandler>(&audio); break;
    case 2: handler = std::make_unique<PcmMuLawAudioPacketHandler>(&audio, false); break;
    case 3: handler = std::make_unique<PcmMuLawAudioPacketHandler>(&audio, true); break;
    default: handler = std::make_unique<AACAudioPacketHandler>(&audio); break;
  }
  const bool prefixes = data[0] % 5 == 4;
  corvane::fuzz::Loader loader(audio, !prefixes);
  corvane::fuzz::Payloads payloads({data + 1, size - 1});
  for (std::span<const std::uint8_t> payload; payloads.Next(payload);) {
    const std::uint32_t length = loader.Load(payload);
    const std::uint32_t out = handler->ProcessPacket(length, 0);
    if (out > audio.GetCapacity() || (!prefixes && out > length)) std::abort();
    if (prefixes && out != 0 && out != length + 4) std::abort();
  }
  return 0;
}
