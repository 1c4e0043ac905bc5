// The piece that every depacketiser shares: a unit gathered from several packets, bounded.
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/byte_buffer.h"

namespace media {

// The largest unit of a video format: the size of the buffer a video frame is handed over in.
inline constexpr std::size_t kMaxVideoUnitBytes = std::size_t{4} * 1024 * 1024;
// The largest audio access unit, and the largest metadata document.
inline constexpr std::size_t kMaxAudioUnitBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxMetadataUnitBytes = std::size_t{1024} * 1024;

// A unit in assembly. Its storage is kept from unit to unit, so that assembling costs no allocation once
// it has held the stream's largest unit; but a unit that would grow past the bound is dropped, and so is
// its memory.
class UnitAssembler {
 public:
  explicit UnitAssembler(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Starts a new unit, dropping the one in assembly.
  void Begin(std::uint32_t timestamp) {
    Drop();
    active_ = true;
    timestamp_ = timestamp;
  }

  // Appends to the unit in assembly; false (and the unit dropped) when that would exceed the bound or when no
  // unit is in assembly.
  bool Append(std::span<const std::uint8_t> bytes) {
    if (!active_) return false;
    if (bytes.size() > max_bytes_ - bytes_.size()) {
      Drop();
      bytes_ = {};
      return false;
    }
    AppendBytes(bytes_, bytes);
    return true;
  }

  // No unit is in assembly afterwards.
  void Drop() {
    active_ = false;
    bytes_.clear();
  }

  bool active() const { return active_; }
  std::uint32_t timestamp() const { return timestamp_; }
  std::size_t size() const { return bytes_.size(); }
  // The unit in assembly so far; Depacketizer::Deliver queues it.
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::size_t max_bytes_;
  bool active_ = false;
  std::uint32_t timestamp_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_
