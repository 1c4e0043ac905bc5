// HTTP server-push JPEG parts, as a legacy stream receives them: any split of the bytes must give the same frames,
// warnings and errors as the whole (legacy_stream_harness.h).
#include <cstddef>
#include <cstdint>

#include "legacy_stream_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return corvane::legacy::fuzz::FuzzStream(corvane::legacy::fuzz::Framing::kJpeg, data, size);
}
