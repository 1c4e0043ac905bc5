// The units that wait in the receive path (a depacketiser's, a framed source's), oldest first, at most N.
//
// Each unit's bytes, its data and then its header extension, lie behind those of the unit before it in one
// buffer. The buffer keeps its storage, and a queue that empties starts again at the buffer's start: once
// it has held the largest burst of a stream (a key frame with its parameter sets, the units of one
// aggregation packet), queuing allocates nothing, and what no burst has needed is never touched. Where a
// unit sits in the queue does not matter, as it would if each place kept storage of its own. The views
// that the queue hands out stay valid until the next push. One thread.
#ifndef CORVANE_PLATFORM_MEDIA_UNIT_QUEUE_H_
#define CORVANE_PLATFORM_MEDIA_UNIT_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/byte_buffer.h"
#include "platform/media/ring.h"

namespace media {

// Info: what goes with a unit's bytes (its timestamp, its flags).
template <typename Info, std::size_t N>
class UnitQueue {
 public:
  static constexpr std::size_t kMaxUnits = N;
  // The buffer's room from the first unit on: small units (audio, parameter sets) come in bursts whose
  // length depends on when the loop gets to them, and this much holds a burst of them without growing.
  static constexpr std::size_t kMinBytes = 4096;

  bool empty() const { return units_.empty(); }
  bool full() const { return units_.full(); }
  std::size_t size() const { return units_.size(); }

  // Queues a unit whose data is head followed by body, dropping the oldest unit first when the queue is full.
  void push(const Info& info, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
            std::span<const std::uint8_t> extension) {
    if (full()) pop_front();
    MakeRoom(head.size() + body.size() + extension.size());
    units_.push_back() = Unit{info, bytes_.size(), head.size() + body.size(), extension.size()};
    AppendBytes(bytes_, head);
    AppendBytes(bytes_, body);
    AppendBytes(bytes_, extension);
  }

  // The oldest unit; the queue must not be empty.
  const Info& front() const { return units_.front().info; }
  std::span<const std::uint8_t> front_data() const {
    const Unit& unit = units_.front();
    return std::span<const std::uint8_t>(bytes_).subspan(unit.offset, unit.size);
  }
  std::span<const std::uint8_t> front_extension() const {
    const Unit& unit = units_.front();
    return std::span<const std::uint8_t>(bytes_).subspan(unit.offset + unit.size, unit.extension_size);
  }
  // Forgets the oldest unit; views of its bytes stay valid until the next push.
  void pop_front() { units_.pop_front(); }

 private:
  struct Unit {
    Info info{};
    std::size_t offset = 0;  // of its data in bytes_; the extension follows the data
    std::size_t size = 0;
    std::size_t extension_size = 0;
  };

  // An empty queue starts afresh; otherwise the room that units already taken left at the front is taken
  // back before the buffer grows.
  void MakeRoom(std::size_t bytes) {
    if (bytes_.capacity() < kMinBytes) bytes_.reserve(kMinBytes);
    if (units_.empty()) {
      bytes_.clear();
      return;
    }
    if (bytes_.size() + bytes <= bytes_.capacity()) return;
    const std::size_t unused = units_.front().offset;
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(unused));
    for (std::size_t i = 0; i < units_.size(); ++i) units_[i].offset -= unused;
  }

  Ring<Unit, N> units_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_UNIT_QUEUE_H_
