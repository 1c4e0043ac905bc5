#include "camera/jpeg_clip.h"

#include <cstdint>

#include "camera/frame_header.h"

namespace corvane::camera_sim {
namespace {

constexpr std::uint8_t kSoi = 0xd8;
constexpr std::uint8_t kEoi = 0xd9;
constexpr std::uint8_t kSos = 0xda;
constexpr std::uint8_t kApp2 = 0xe2;

std::uint8_t Byte(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// Markers without a length (ISO/IEC 10918-1 section B.1.1.3): TEM and RST0-RST7.
bool Standalone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7); }

// The end of the picture that begins at `start` with SOI (just after its EOI); 0 when it does not end.
std::size_t PictureEnd(std::string_view bytes, std::size_t start) {
  std::size_t at = start + 2;
  while (at + 1 < bytes.size()) {
    if (Byte(bytes, at) != 0xff) return 0;
    const std::uint8_t marker = Byte(bytes, at + 1);
    if (marker == 0xff) {  // a fill byte
      ++at;
      continue;
    }
    if (marker == kEoi) return at + 2;
    if (Standalone(marker)) {
      at += 2;
      continue;
    }
    if (at + 3 >= bytes.size()) return 0;
    const std::size_t length = std::size_t{Byte(bytes, at + 2)} << 8 | Byte(bytes, at + 3);
    if (length < 2) return 0;
    at += 2 + length;
    if (marker != kSos) continue;
    // Entropy-coded data runs to the next marker that is neither a stuffed zero nor a restart marker.
    while (at + 1 < bytes.size() && (Byte(bytes, at) != 0xff || Byte(bytes, at + 1) == 0 ||
                                     (Byte(bytes, at + 1) >= 0xd0 && Byte(bytes, at + 1) <= 0xd7))) {
      ++at;
    }
  }
  return 0;
}

}  // namespace

std::optional<JpegClip> ParseJpegClip(std::string_view bytes, std::string* error) {
  JpegClip clip;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 1 >= bytes.size() || Byte(bytes, at) != 0xff || Byte(bytes, at + 1) != kSoi) {
      *error = "no JPEG picture (SOI) at byte " + std::to_string(at);
      return std::nullopt;
    }
    const std::size_t end = PictureEnd(bytes, at);
    if (end == 0) {
      *error = "the JPEG picture at byte " + std::to_string(at) + " does not end";
      return std::nullopt;
    }
    clip.pictures.emplace_back(bytes.substr(at, end - at));
    at = end;
  }
  if (clip.pictures.empty()) {
    *error = "no JPEG picture";
    return std::nullopt;
  }
  return clip;
}

std::string JpegWithFrameHeader(std::string_view picture, std::string_view frame_header) {
  std::string jpeg;
  jpeg.reserve(picture.size() + 4 + frame_header.size());
  jpeg += picture.substr(0, 2);
  jpeg += '\xff';
  jpeg += static_cast<char>(kApp2);
  PutU16(jpeg, static_cast<std::uint32_t>(2 + frame_header.size()));
  jpeg += frame_header;
  jpeg += picture.substr(2);
  return jpeg;
}

}  // namespace corvane::camera_sim
