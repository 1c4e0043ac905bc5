// HTTP server-push JPEG parts, one frame each. A part is found by its "Content-Length: " header alone (the
// multipart boundary and content type are not read); its JPEG follows the blank line and carries the frame
// header inside its APP2 segment:
//
//   FF D8                      SOI
//   FF xx  L(u16)  L-2 bytes   segments, walked by their lengths
//   FF E2  L(u16)  ...         APP2: the frame header, found by its codec tag "JPEG"
//
// The whole JPEG is the frame's payload.
#include <cstdint>
#include <optional>
#include <string_view>

#include "camera/cgi/camera_params.h"
#include "legacy/framing/framed_stream_parser.h"
#include "legacy/text/error_text.h"

namespace corvane::legacy {
namespace {

constexpr std::string_view kContentLength = "Content-Length: ";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr std::string_view kJpegTag = "jpeg";

constexpr std::size_t kSmallestJpeg = 33;  // a JPEG too small to hold SOI, an APP2 and a frame header
constexpr std::uint16_t kSoi = 0xFFD8;
constexpr std::uint16_t kApp2 = 0xFFE2;
constexpr std::uint16_t kShortestApp2 = 9;
constexpr std::size_t kTagOffset = 4;  // of the codec tag in the frame header

std::uint16_t At16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Where the frame header starts in the JPEG, or nothing when the JPEG carries none.
std::optional<std::size_t> FindFrameHeader(std::span<const std::uint8_t> jpeg) {
  const std::size_t n = jpeg.size();
  if (n < kSmallestJpeg) return std::nullopt;
  // Each step below keeps i + 32 < n, so the marker and its length at i are always inside the JPEG.
  std::size_t i = 0;
  std::size_t length = 0;
  for (;;) {
    const std::uint16_t marker = At16(jpeg, i);
    if (marker >> 8 != 0xFF) return std::nullopt;
    if (marker == kSoi) {
      if (n <= i + 34) return std::nullopt;
      i += 2;
      continue;
    }
    length = At16(jpeg, i + 2);
    if (i + length + 4 >= n) return std::nullopt;
    if (jpeg[i + 2 + length] != 0xFF) return std::nullopt;
    if (marker == kApp2) break;
    if (i + length + 34 >= n) return std::nullopt;
    i += 2 + length;
  }
  if (length < kShortestApp2) return std::nullopt;
  const std::string_view segment(reinterpret_cast<const char*>(jpeg.data()), n);
  for (std::size_t at = i + 4; at < i + length - 4; ++at) {
    if (EqualsNoCase(segment.substr(at, kJpegTag.size()), kJpegTag)) return at - kTagOffset;
  }
  return std::nullopt;
}

}  // namespace

bool FramedStreamParser::ParseHttpJpeg(std::string_view received, std::uint64_t& consumed, std::string& error) {
  error.clear();
  consumed = 0;
  const std::size_t field = received.find(kContentLength);
  if (field == std::string_view::npos) return true;
  // The value is read only once its line is whole: "Content-Length: 1" may yet become 1234.
  const std::size_t valueStart = field + kContentLength.size();
  const std::size_t lineEnd = received.find(kLineEnd, valueStart);
  if (lineEnd == std::string_view::npos) return true;
  const std::int32_t length = LeadingNumber(received.substr(valueStart, lineEnd - valueStart));
  if (length == 0) {
    error = "HTTP content-length header field indicates length 0";
    return false;
  }
  if (length < 0 || static_cast<std::uint64_t>(length) > FrameBuffer::kCapacity) {
    error = ErrorText("HTTP content-length header field indicates length %d, which does not fit the frame buffer",
                      static_cast<int>(length));
    return false;
  }
  const std::size_t blank = received.find(kBlankLine, field);
  if (blank == std::string_view::npos) return true;
  const std::size_t start = blank + kBlankLine.size();
  if (static_cast<std::size_t>(length) > received.size() - start) return true;

  const Chunk jpeg(reinterpret_cast<const std::uint8_t*>(received.data()) + start, static_cast<std::size_t>(length));
  const auto header = FindFrameHeader(jpeg);
  if (!header) {
    error = "received media frame without data header";
    return false;
  }
  if (!ProcessFrame({&jpeg, 1}, false, *header, error, true)) return false;
  consumed = start + jpeg.size();
  return true;
}

}  // namespace corvane::legacy
