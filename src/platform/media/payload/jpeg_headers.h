// The headers of a baseline JPEG picture, rebuilt from what RTP/JPEG carries of them (RFC 2435 appendix B).
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_JPEG_HEADERS_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_JPEG_HEADERS_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace media {

inline constexpr std::size_t kJpegTableEntries = 64;

// One quantisation table, its entries in zig-zag order.
struct QuantizationTable {
  std::array<std::uint16_t, kJpegTableEntries> entries{};
  bool sixteen_bit = false;
};

struct JpegPicture {
  bool four_two_zero = false;  // RTP/JPEG type 1 (chroma halved both ways); type 0 halves it horizontally only
  std::uint16_t width = 0;     // pixels
  std::uint16_t height = 0;
  std::uint16_t restart_interval = 0;  // MCUs between restart markers; 0 for none
  QuantizationTable luma;
  QuantizationTable chroma;
};

// The luminance and chrominance tables of quality factor q (1-99), scaled from the example tables of the JPEG
// standard as RFC 2435 appendix A does.
std::array<QuantizationTable, 2> QuantizationTablesForQ(int q);

// Appends SOI, a JFIF APP0, SOF0, DQT, the standard DHT tables, DRI (when there is a restart interval) and
// SOS; the entropy-coded data follows them. SOF0 comes first after APP0 so that a reader looking for the first
// FF C0 finds the frame header and not bytes of a table.
void AppendJpegHeaders(const JpegPicture& picture, std::vector<std::uint8_t>& out);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_JPEG_HEADERS_H_
