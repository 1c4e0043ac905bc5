// VCM reply frames from the tunnel's downward connection: a frame is taken only whole, its reading does not
// depend on the bytes behind it, and the check against every awaited reply copes with whatever was read.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "legacy/vcm/vcm_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::legacy;
  const std::span<const std::uint8_t> received(data, size);
  for (std::size_t at = 0; at < received.size();) {
    VcmReply reply;
    const std::size_t used = ParseVcmReply(received.subspan(at), reply);
    if (used == 0) break;
    if (used > received.size() - at) __builtin_trap();
    VcmReply alone;
    if (ParseVcmReply(received.subspan(at, used), alone) != used || alone.name != reply.name ||
        alone.status != reply.status || alone.headers != reply.headers) {
      __builtin_trap();
    }
    if (ParseVcmReply(received.subspan(at, used - 1), alone) != 0) __builtin_trap();
    for (AwaitedVcmReply awaited : {AwaitedVcmReply::kTunnelOpen, AwaitedVcmReply::kSetupAnswer,
                                    AwaitedVcmReply::kMediaChannelAnswer, AwaitedVcmReply::kStartAnswer}) {
      std::string error;
      bool redirect = false;
      if (!CheckVcmReply(reply, awaited, error, redirect) && (error.empty() || error.size() > 255)) __builtin_trap();
    }
    at += used;
  }
  return 0;
}
