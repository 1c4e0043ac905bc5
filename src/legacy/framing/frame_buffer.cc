#include "legacy/framing/frame_buffer.h"

#include <sys/mman.h>

#include <cstring>

namespace corvane::legacy {

FrameBuffer::FrameBuffer() {
  void* pages = mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  // Huge pages would back 2 MiB at the first write; advice only, which a kernel without them refuses harmlessly.
  madvise(pages, kCapacity, MADV_NOHUGEPAGE);
  data_ = static_cast<std::uint8_t*>(pages);
  capacity_ = kCapacity;
}

FrameBuffer::~FrameBuffer() {
  if (data_ != nullptr) munmap(data_, capacity_);
}

bool FrameBuffer::Append(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > capacity_ - size_) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

}  // namespace corvane::legacy
