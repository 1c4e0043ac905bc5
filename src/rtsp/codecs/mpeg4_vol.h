// Reading the picture size and the frame timing from an MPEG-4 Visual (ISO/IEC 14496-2) video object layer
// header, for the MPEG-4 packet handler.
//
// Reading never fails: past the end of the header every bit reads as 0, so a short or damaged header yields
// zeros, never a read out of bounds. MPEG-4 Visual has no emulation prevention, so the bytes are read as they
// stand. Nothing here throws or allocates; the reader does not own its bytes.
#ifndef CORVANE_RTSP_CODECS_MPEG4_VOL_H_
#define CORVANE_RTSP_CODECS_MPEG4_VOL_H_

#include <cstdint>
#include <span>

namespace ipcam {

// Reads bits most significant first.
class Mpeg4BitReader {
 public:
  void Reset(std::span<const std::uint8_t> bytes) noexcept;
  // n bits, the cached bits of the last byte first; n above 32 consumes all n and returns the low 32 bits.
  std::uint32_t ReadBits(std::uint32_t n) noexcept;
  void SkipBits(std::uint32_t n) noexcept;

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint32_t position_ = 0;  // the next byte to load
  std::uint32_t cached_value_ = 0;
  std::uint32_t cached_count_ = 0;  // bits of cached_value_ not yet consumed, its lowest ones
};

// What the header says, named as in video_object_layer(); 0 where the header stopped before the field.
struct Mpeg4Vol {
  std::uint32_t width = 0;   // video_object_layer_width
  std::uint32_t height = 0;  // video_object_layer_height
  std::uint32_t time_increment_resolution = 0;
  std::uint32_t fixed_time_increment = 0;  // fixed_vop_time_increment, 0 unless fixed_vop_rate
  std::uint32_t increment_bits = 0;        // the width of fixed_vop_time_increment
};

// Reads video_object_layer() as far as the picture size. `vol` begins with the layer's start code
// 00 00 01 2x and ends before the next start code. The reading stops early for a fine-granularity scalable
// layer (type 18), a grey-scale shape of a later layer version, and any shape but rectangular.
Mpeg4Vol ParseMpeg4Vol(std::span<const std::uint8_t> vol) noexcept;

}  // namespace ipcam

#endif  // CORVANE_RTSP_CODECS_MPEG4_VOL_H_
