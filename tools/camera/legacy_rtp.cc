#include "camera/legacy_rtp.h"

#include "camera/event_block.h"
#include "camera/frame_header.h"

namespace corvane::camera_sim {

std::string InfoStructExtension(std::string_view frame_header) {
  constexpr std::size_t kLeadingZeros = 2;  // with the two words and the struct's own two bytes: aligned
  std::string extension;
  PutU16(extension, kEventBlockProfile);
  PutU16(extension, static_cast<std::uint32_t>((kLeadingZeros + 2 + frame_header.size()) / 4));
  extension.append(kLeadingZeros, '\0');
  extension += static_cast<char>(kFrameHeaderRecord);
  extension += static_cast<char>(frame_header.size());
  extension += frame_header;
  return extension;
}

}  // namespace corvane::camera_sim
