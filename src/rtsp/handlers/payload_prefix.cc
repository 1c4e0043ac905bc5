#include "rtsp/handlers/payload_prefix.h"

#include <cstring>
#include <memory>
#include <new>

std::uint32_t PrependToPayload(MediaBuffer& buffer, std::uint32_t length, std::span<const std::uint8_t> head) noexcept {
  const std::uint64_t total = std::uint64_t{length} + head.size();
  std::uint8_t* data = buffer.GetData();
  if (data == nullptr || buffer.GetCapacity() < length || total > buffer.maximum_size()) return 0;
  if (head.empty()) return length;

  if (total <= buffer.GetCapacity()) {
    std::memmove(data + head.size(), data, length);
  } else {
    const std::unique_ptr<std::uint8_t[]> kept(new (std::nothrow) std::uint8_t[length]);
    if (kept == nullptr) return 0;
    std::memcpy(kept.get(), data, length);
    std::uint32_t granted = 0;
    data = buffer.GetBuffer(static_cast<std::uint32_t>(total), &granted);
    if (data == nullptr || granted < total) return 0;
    std::memcpy(data + head.size(), kept.get(), length);
  }
  std::memcpy(data, head.data(), head.size());
  return static_cast<std::uint32_t>(total);
}
