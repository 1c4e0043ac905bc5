#include "rtsp/codecs/mpeg4_vol.h"

#include <algorithm>
#include <bit>

namespace ipcam {
namespace {

constexpr std::size_t kStartCodeBytes = 4;

// video_object_type_indication of a fine-granularity scalable layer, whose header continues differently.
constexpr std::uint32_t kFineGranularityScalable = 18;
constexpr std::uint32_t kExtendedParAspectRatio = 15;  // aspect_ratio_info followed by par_width, par_height
constexpr std::uint32_t kVbvParameterBits = 79;        // first_half_bit_rate ... latter_half_vbv_occupancy
enum Shape : std::uint32_t { kRectangular = 0, kGrayscale = 3 };

}  // namespace

void Mpeg4BitReader::Reset(std::span<const std::uint8_t> bytes) noexcept {
  bytes_ = bytes;
  position_ = 0;
  cached_value_ = 0;
  cached_count_ = 0;
}

std::uint32_t Mpeg4BitReader::ReadBits(std::uint32_t n) noexcept {
  if (n > 32) {
    SkipBits(n - 32);
    n = 32;
  }
  std::uint64_t value = 0;
  while (n > 0) {
    if (cached_count_ == 0) {
      cached_value_ = position_ < bytes_.size() ? bytes_[position_++] : 0;
      cached_count_ = 8;
    }
    const std::uint32_t taken = std::min(n, cached_count_);
    cached_count_ -= taken;
    value = value << taken | ((cached_value_ >> cached_count_) & ((1u << taken) - 1));
    n -= taken;
  }
  return static_cast<std::uint32_t>(value);
}

void Mpeg4BitReader::SkipBits(std::uint32_t n) noexcept {
  const std::uint32_t from_cache = std::min(n, cached_count_);
  cached_count_ -= from_cache;
  n -= from_cache;
  const std::uint32_t whole_bytes =
      std::min<std::uint32_t>(n / 8, static_cast<std::uint32_t>(bytes_.size()) - position_);
  position_ += whole_bytes;
  n -= whole_bytes * 8;
  // Fewer than 8 bits remain, unless the bytes ran out first: then the rest are zeros that need no reading.
  if (n > 0 && position_ < bytes_.size()) ReadBits(n);
}

Mpeg4Vol ParseMpeg4Vol(std::span<const std::uint8_t> vol) noexcept {
  Mpeg4Vol parsed;
  if (vol.size() < kStartCodeBytes) return parsed;
  Mpeg4BitReader reader;
  reader.Reset(vol.subspan(kStartCodeBytes));

  reader.SkipBits(1);  // random_accessible_vol
  if (reader.ReadBits(8) == kFineGranularityScalable) return parsed;
  // Without an identifier the layer takes its version from the visual object; it counts as a later one here.
  bool later_version = true;
  if (reader.ReadBits(1) != 0) {  // is_object_layer_identifier
    later_version = reader.ReadBits(4) != 1;
    reader.SkipBits(3);  // video_object_layer_priority
  }
  if (reader.ReadBits(4) == kExtendedParAspectRatio) reader.SkipBits(16);
  if (reader.ReadBits(1) != 0) {  // vol_control_parameters
    reader.SkipBits(2 + 1);       // chroma_format, low_delay
    if (reader.ReadBits(1) != 0) reader.SkipBits(kVbvParameterBits);
  }
  const std::uint32_t shape = reader.ReadBits(2);
  if (shape == kGrayscale && later_version) return parsed;

  reader.SkipBits(1);  // marker_bit
  parsed.time_increment_resolution = reader.ReadBits(16);
  // vop_time_increment takes as many bits as the largest increment, resolution - 1, needs; at least one.
  const std::uint32_t largest = parsed.time_increment_resolution > 0 ? parsed.time_increment_resolution - 1 : 0;
  parsed.increment_bits = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::bit_width(largest)));
  reader.SkipBits(1);             // marker_bit
  if (reader.ReadBits(1) != 0) {  // fixed_vop_rate
    parsed.fixed_time_increment = reader.ReadBits(parsed.increment_bits);
  }
  if (shape != kRectangular) return parsed;
  reader.SkipBits(1);  // marker_bit
  parsed.width = reader.ReadBits(13);
  reader.SkipBits(1);
  parsed.height = reader.ReadBits(13);
  reader.SkipBits(1);
  return parsed;
}

}  // namespace ipcam
