#include "network/tunnel/byte_accumulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mem {

ByteAccumulator::ByteAccumulator(std::uint32_t initial_size, std::uint32_t maximum_size)
    : buffer_(static_cast<std::uint8_t*>(std::malloc(initial_size))),
      initial_size_(initial_size),
      maximum_size_(maximum_size),
      capacity_(buffer_ != nullptr ? initial_size : 0) {}

ByteAccumulator::~ByteAccumulator() { std::free(buffer_); }

std::size_t ByteAccumulator::Append(const std::uint8_t* data, std::size_t length) {
  if (length > room()) GrowFor(length);
  const std::size_t taken = std::min<std::size_t>(length, room());
  if (taken != 0) std::memcpy(buffer_ + used_, data, taken);
  used_ += static_cast<std::uint32_t>(taken);
  return taken;
}

void ByteAccumulator::Consume(std::size_t n) {
  if (n >= used_) {
    used_ = 0;
    return;
  }
  std::memmove(buffer_, buffer_ + n, used_ - n);
  used_ -= static_cast<std::uint32_t>(n);
}

void ByteAccumulator::GrowFor(std::size_t length) {
  const std::uint64_t step = (std::uint64_t{length} + kGrowthUnit - 1) / kGrowthUnit * kGrowthUnit;
  const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(capacity_ + step, maximum_size_));
  if (wanted <= capacity_) return;
  // A failed reallocation keeps the area and what it holds.
  if (void* grown = std::realloc(buffer_, wanted)) {
    buffer_ = static_cast<std::uint8_t*>(grown);
    capacity_ = wanted;
  }
}

}  // namespace mem
