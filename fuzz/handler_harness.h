// What the packet-handler fuzzers share: the input cut into payloads, and payloads loaded into a media
// buffer as the subsession's source leaves them.
#ifndef CORVANE_FUZZ_HANDLER_HARNESS_H_
#define CORVANE_FUZZ_HANDLER_HARNESS_H_

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/media/byte_reader.h"
#include "rtsp/media/media_buffer.h"

namespace corvane::fuzz {

// The input is a sequence of payloads, each led by a 24-bit length (a last one may be short).
class Payloads {
 public:
  explicit Payloads(std::span<const std::uint8_t> input) : input_(input) {}
  bool Next(std::span<const std::uint8_t>& payload) {
    if (input_.Remaining() < 3) return false;
    const std::uint32_t length = input_.ReadU24BE();
    payload = input_.ReadBytes(std::min<std::size_t>(length, input_.Remaining()));
    return true;
  }

 private:
  media::ByteReader input_;
};

// Writes each payload at the start of the buffer. With `guard`, the rest of the buffer is poisoned until the
// next load, so that a handler that reads past its payload is caught; handlers that write behind the payload
// (a prefix moves it back) are loaded without.
class Loader {
 public:
  Loader(MediaBuffer& buffer, bool guard) : buffer_(buffer), guard_(guard) {}
  ~Loader() { Unpoison(); }

  // The length loaded, which the handler is then given.
  std::uint32_t Load(std::span<const std::uint8_t> payload) {
    Unpoison();
    std::uint32_t granted = 0;
    std::uint8_t* target = buffer_.GetBuffer(static_cast<std::uint32_t>(payload.size()), &granted);
    if (target == nullptr) return 0;
    std::memcpy(target, payload.data(), granted);
    if (guard_) {
      poisoned_ = target;
      poisoned_size_ = buffer_.GetCapacity();
      ASAN_POISON_MEMORY_REGION(target + granted, poisoned_size_ - granted);
    }
    return granted;
  }

 private:
  void Unpoison() {
    if (poisoned_ != nullptr) ASAN_UNPOISON_MEMORY_REGION(poisoned_, poisoned_size_);
    poisoned_ = nullptr;
  }

  MediaBuffer& buffer_;
  bool guard_;
  std::uint8_t* poisoned_ = nullptr;
  std::uint32_t poisoned_size_ = 0;
};

}  // namespace corvane::fuzz

#endif  // CORVANE_FUZZ_HANDLER_HARNESS_H_
