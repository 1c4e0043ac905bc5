// The 4 MiB buffer in which a legacy stream assembles each frame before it goes to the host.
//
// Its storage is anonymous pages mapped once and never written ahead of use, so only the part that frames
// have actually filled is resident: a stream of small frames costs a few pages, not 4 MiB. Every write is
// checked against the capacity; a write that does not fit changes nothing and returns false. The buffer owns
// its pages and unmaps them when it goes. Loop thread only.
#ifndef CORVANE_LEGACY_FRAMING_FRAME_BUFFER_H_
#define CORVANE_LEGACY_FRAMING_FRAME_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvane::legacy {

class FrameBuffer {
 public:
  static constexpr std::size_t kCapacity = std::size_t{4} * 1024 * 1024;

  // Maps the pages; when that fails the capacity is 0 and every non-empty write fails.
  FrameBuffer();
  ~FrameBuffer();
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  bool Append(std::span<const std::uint8_t> bytes);
  bool Append(std::uint8_t byte) { return Append(std::span<const std::uint8_t>(&byte, 1)); }
  void Clear() { size_ = 0; }

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_FRAMING_FRAME_BUFFER_H_
