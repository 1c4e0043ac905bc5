// Where the tunnel keeps received bytes until they make whole pieces: one malloc'd area that starts at 64 KiB
// and grows in 4 KiB steps up to 128 KiB, never further, whatever the peer sends.
//
// Append takes as much of a chunk as fits within that bound and says how much it took; the caller splits
// what is held, Consumes the pieces it handed on, and appends the rest of the chunk. The held bytes always
// start at the beginning of the area. One owner, one thread.
#ifndef CORVANE_NETWORK_TUNNEL_BYTE_ACCUMULATOR_H_
#define CORVANE_NETWORK_TUNNEL_BYTE_ACCUMULATOR_H_

#include <cstddef>
#include <cstdint>

namespace mem {

class ByteAccumulator {
 public:
  static constexpr std::uint32_t kInitialSize = 65536;
  static constexpr std::uint32_t kMaximumSize = 131072;
  static constexpr std::uint32_t kGrowthUnit = 4096;

  // Allocates the initial area; when that fails there is none, and the first Append allocates.
  explicit ByteAccumulator(std::uint32_t initial_size = kInitialSize, std::uint32_t maximum_size = kMaximumSize);
  virtual ~ByteAccumulator();
  ByteAccumulator(const ByteAccumulator&) = delete;
  ByteAccumulator& operator=(const ByteAccumulator&) = delete;

  // Appends the longest prefix of the bytes that fits. A chunk longer than the free room first grows the area
  // by the chunk's length rounded up to the growth unit, or as far as the maximum allows, or, when memory
  // runs out, not at all. The count of bytes taken.
  std::size_t Append(const std::uint8_t* data, std::size_t length);
  // Drops the first n bytes held (all of them when n is larger) and moves the rest to the start.
  void Consume(std::size_t n);
  // Drops every byte held; the area stays.
  void Clear() { used_ = 0; }

  const std::uint8_t* data() const { return buffer_; }
  std::uint32_t used() const { return used_; }
  std::uint32_t capacity() const { return capacity_; }
  std::uint32_t room() const { return capacity_ - used_; }

 private:
  void GrowFor(std::size_t length);

  std::uint8_t* buffer_ = nullptr;
  std::uint32_t initial_size_;
  std::uint32_t maximum_size_;
  std::uint32_t used_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace mem

#endif  // CORVANE_NETWORK_TUNNEL_BYTE_ACCUMULATOR_H_
