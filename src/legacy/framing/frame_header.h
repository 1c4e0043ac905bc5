// The camera's frame header: the small big-endian header that cameras of the older firmware put in front of
// every media frame of their framed streams (VCM packets, interleaved RTP, HTTP JPEG parts), and that carries
// the frame's event data along with it.
//
//   offset  size  field
//        0     4  frame length (not used: the framing around the header says where a frame ends)
//        4     4  codec tag, four ASCII characters: "JPEG", "MP4V", "H264"; "PCMU" for audio
//        8     4  flags, below
//       12     1  flags2: bit 3 set = the extension words hold tagged items
//       13     4  time stamp, seconds
//       17     2  time stamp, milliseconds
//       19     1  N, the number of 4-byte extension words
//       20    4N  extension words (camera/input/frame_extension.h)
//
//   flags, bit 0 least significant:
//     28-31  frame type: 0 I (every audio frame), 1 P, 2 B; other values are invalid
//     24-27  levels of digital inputs 0, 1, 2, 3
//         9  inputs 4-7 are present in bits 5-8
//       5-8  levels of digital inputs 4, 5, 6, 7 (read as 0 unless bit 9 is set)
//
// Pure functions; any thread.
#ifndef CORVANE_LEGACY_FRAMING_FRAME_HEADER_H_
#define CORVANE_LEGACY_FRAMING_FRAME_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace corvane::legacy {

inline constexpr std::size_t kFrameHeaderSize = 20;
inline constexpr std::size_t kExtensionWordSize = 4;

// Codec ids of the plug-in's numbering that the framed streams carry.
enum FramedCodec : std::uint32_t { kCodecJpeg = 0, kCodecMpeg4 = 4, kCodecH264 = 5 };
inline constexpr std::uint32_t kAudioCodecPcmu = 0;

enum class FrameType : std::uint32_t { kI = 0, kP = 1, kB = 2 };

struct FrameHeader {
  std::uint32_t length = 0;
  char tag[4] = {};
  std::uint32_t flags = 0;
  std::uint8_t flags2 = 0;
  std::uint32_t seconds = 0;
  std::uint16_t milliseconds = 0;
  std::span<const std::uint8_t> extension;  // the 4N bytes of extension words

  // The tag up to its first NUL byte, as the camera's text.
  std::string_view TagText() const;
  bool Tagged() const { return (flags2 & 0x08) != 0; }
  std::uint32_t FrameTypeBits() const { return flags >> 28; }
  // The level of digital input n (0..7) that the flags carry.
  bool InputLevel(std::uint32_t n) const;
  // Header and extension words.
  std::size_t Size() const { return kFrameHeaderSize + extension.size(); }
};

// Reads the header at the start of the bytes; nothing when they do not hold the header and all of its
// extension words.
std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> bytes);

// The tag that frames of the codec carry, or "" for a codec the framed streams do not carry.
std::string_view VideoCodecTag(std::uint32_t codec);
std::string_view AudioCodecTag(std::uint32_t codec);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_FRAMING_FRAME_HEADER_H_
