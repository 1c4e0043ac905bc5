// Session descriptions as cameras send them, and the control URLs resolved from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/media/sdp/control_url.h"
#include "platform/media/sdp/session_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto session = media::ParseSessionDescription(text, error)) media::ResolveControls(*session, "rtsp://cam/s");
  return 0;
}
