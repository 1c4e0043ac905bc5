#include "rtsp/media/media_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <utility>

namespace {

// Anonymous pages stay unbacked until written, so a 4 MiB video buffer that has carried only small frames
// holds only the pages those frames touched. Huge pages would back 2 MiB at the first write, so they are
// declined.
uint8_t* MapStorage(uint32_t size) {
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  madvise(pages, size, MADV_NOHUGEPAGE);  // Advice only: a kernel without huge pages refuses it harmlessly.
  return static_cast<uint8_t*>(pages);
}

void UnmapStorage(uint8_t* data, uint32_t size) {
  if (data != nullptr) munmap(data, size);
}

}  // namespace

MediaBuffer::MediaBuffer(std::string name, uint32_t initial, uint32_t maximum, float factor)
    : name_(std::move(name)),
      initial_size_(initial),
      maximum_size_(maximum),
      growth_factor_(factor),
      growth_increment_(0) {}

MediaBuffer::MediaBuffer(std::string name, uint32_t initial, uint32_t maximum, uint32_t increment)
    : name_(std::move(name)),
      initial_size_(initial),
      maximum_size_(maximum),
      growth_factor_(0.0f),
      growth_increment_(increment) {}

MediaBuffer::~MediaBuffer() { Release(); }

uint8_t* MediaBuffer::GetBuffer(uint32_t requested, uint32_t* granted) {
  if (requested <= capacity_) {
    *granted = requested;
    return data_;
  }
  const float wanted = growth_factor_ > 0.0f ? static_cast<float>(requested) * growth_factor_
                                             : static_cast<float>(uint64_t{requested} + growth_increment_);
  // Truncated like the float-to-integer conversion; a target beyond u32 is beyond any maximum anyway.
  const uint64_t target = wanted >= 4294967296.0f ? uint64_t{UINT32_MAX} + 1 : static_cast<uint64_t>(wanted);
  uint32_t capacity = maximum_size_;
  if (initial_size_ >= requested) {
    capacity = initial_size_;
  } else if (maximum_size_ >= target) {
    capacity = static_cast<uint32_t>(target);
  }
  uint8_t* storage = capacity == 0 ? nullptr : MapStorage(capacity);
  if (storage == nullptr) {
    *granted = capacity_;
    return data_;
  }
  UnmapStorage(data_, capacity_);
  data_ = storage;
  capacity_ = capacity;
  // Never more than the storage holds: a factor below 1, or a float that rounds a large target down, can
  // leave the new capacity below the request.
  *granted = std::min({requested, maximum_size_, capacity_});
  return data_;
}

uint8_t* MediaBuffer::Reserve(uint32_t requested) {
  uint32_t granted = 0;
  return GetBuffer(requested, &granted);
}

void MediaBuffer::Release() {
  UnmapStorage(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}
