// The pieces that every depacketiser shares: a unit gathered from several packets, bounded, and a unit made
// from one packet.
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/media/payload/depacketizer.h"
#include "platform/media/rtp/rtp_packet.h"

namespace media {

// The largest unit of a video format: the size of the buffer a video frame is handed over in.
inline constexpr std::size_t kMaxVideoUnitBytes = std::size_t{4} * 1024 * 1024;
// The largest audio access unit, and the largest metadata document.
inline constexpr std::size_t kMaxAudioUnitBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kMaxMetadataUnitBytes = std::size_t{1024} * 1024;

// A unit in assembly. A unit that would grow past the bound is dropped, and so is its memory.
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
      return false;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return true;
  }

  void Drop() {
    active_ = false;
    bytes_ = {};
  }

  // The unit in assembly, with the header extension of the packet that completed it; no unit is in assembly
  // afterwards.
  MediaUnit Take(std::span<const std::uint8_t> extension, bool end_of_access_unit) {
    MediaUnit unit;
    unit.data = std::move(bytes_);
    unit.rtp_timestamp = timestamp_;
    unit.extension.assign(extension.begin(), extension.end());
    unit.end_of_access_unit = end_of_access_unit;
    Drop();
    return unit;
  }

  bool active() const { return active_; }
  std::uint32_t timestamp() const { return timestamp_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::size_t max_bytes_;
  bool active_ = false;
  std::uint32_t timestamp_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// A unit made of bytes of one packet: `head` followed by `body`.
inline MediaUnit UnitOf(const RtpPacket& packet, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                        bool end_of_access_unit) {
  MediaUnit unit;
  unit.data.reserve(head.size() + body.size());
  unit.data.assign(head.begin(), head.end());
  unit.data.insert(unit.data.end(), body.begin(), body.end());
  unit.rtp_timestamp = packet.timestamp;
  unit.extension.assign(packet.extension.begin(), packet.extension.end());
  unit.end_of_access_unit = end_of_access_unit;
  return unit;
}

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_UNIT_ASSEMBLER_H_
