// Byte vectors that the receive path reuses from packet to packet and from unit to unit: cleared, never
// freed, so that a stream stops allocating once each of them has held its largest unit.
//
// When one must grow it takes twice what it needs, rounded up to a power of two: a unit a little larger than
// the largest before it, or a second one behind it, then still fits, instead of costing an allocation of its
// own. Space beyond what was written is never touched, so it is not resident until a unit needs it.
#ifndef CORVANE_PLATFORM_MEDIA_BYTE_BUFFER_H_
#define CORVANE_PLATFORM_MEDIA_BYTE_BUFFER_H_

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace media {

inline void AppendBytes(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> bytes) {
  const std::size_t needed = buffer.size() + bytes.size();
  if (needed > buffer.capacity()) buffer.reserve(std::bit_ceil(2 * needed));
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

// The buffer then holds the bytes and nothing else.
inline void AssignBytes(std::vector<std::uint8_t>& buffer, std::span<const std::uint8_t> bytes) {
  buffer.clear();
  AppendBytes(buffer, bytes);
}

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_BYTE_BUFFER_H_
