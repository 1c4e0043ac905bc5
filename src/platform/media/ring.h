// Queues of the receive path that allocate nothing: a ring of at most N elements in a fixed array, pushed
// at the back and taken from the front.
//
// Elements are slots that are reused, never destroyed: push_back hands back a slot as its last element
// left it, for the caller to overwrite, so what an element owns (a vector's storage) serves the next one.
// Once empty the ring starts again at its first slot, so a queue that is read as fast as it fills reuses
// the same few slots, and only those hold storage. One thread.
#ifndef CORVANE_PLATFORM_MEDIA_RING_H_
#define CORVANE_PLATFORM_MEDIA_RING_H_

#include <array>
#include <cstddef>

namespace media {

template <typename T, std::size_t N>
class Ring {
 public:
  static constexpr std::size_t kCapacity = N;

  bool empty() const { return size_ == 0; }
  bool full() const { return size_ == N; }
  std::size_t size() const { return size_; }

  // The elements from the oldest (0) on.
  T& operator[](std::size_t index) { return slots_[(first_ + index) % N]; }
  const T& operator[](std::size_t index) const { return slots_[(first_ + index) % N]; }
  T& front() { return slots_[first_]; }
  const T& front() const { return slots_[first_]; }

  // The slot after the newest element, which becomes the newest. The ring must not be full.
  T& push_back() { return slots_[(first_ + size_++) % N]; }
  // Forgets the oldest element; its slot keeps what it holds.
  void pop_front() { first_ = --size_ == 0 ? 0 : (first_ + 1) % N; }
  void clear() {
    first_ = 0;
    size_ = 0;
  }

 private:
  std::array<T, N> slots_{};
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RING_H_
