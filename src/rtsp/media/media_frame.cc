/*
 * Assembles video frames from NAL units, each behind a start code, and keeps spent frames and a
 * raw frame's byte area for reuse. FramePool::Get hands out an idle frame or a newly allocated
 * one, AppendNal fills it, and Put queues it under its own type for a later Get. Nothing here
 * locks, so a pool or frame must not be used from two threads at once.
 */
#include "rtsp/media/media_frame.h"

#include <cstring>
#include <new>
#include <utility>

namespace KO {
namespace {

constexpr std::uint8_t kStartCode[VideoFrame::kStartCodeLength] = {0, 0, 0, 1};

}  // namespace

bool VideoFrame::AppendNal(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t time) {
  time_b_ = time;
  const std::uint64_t needed = std::uint64_t{length_} + kStartCodeLength + length;
  // The 64-bit sum cannot wrap. A unit that would exceed the limit leaves the earlier ones in
  // place, whereas a failed allocation or null bytes discard the whole frame.
  if (needed > kMaxFrameLength) return false;
  if (needed > capacity_) {
    // Exact growth, no headroom: a recycled frame keeps its area, so the stream's sizes are reached once.
    std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[needed]);
    if (grown == nullptr) {
      Empty();
      return false;
    }
    if (length_ != 0) std::memcpy(grown.get(), data_.get(), length_);
    data_ = std::move(grown);
    capacity_ = static_cast<std::uint32_t>(needed);
  }
  if (bytes == nullptr) {
    Empty();
    return false;
  }
  std::memcpy(data_.get() + length_, kStartCode, kStartCodeLength);
  if (length != 0) std::memcpy(data_.get() + length_ + kStartCodeLength, bytes, length);
  length_ = static_cast<std::uint32_t>(needed);
  return true;
}

void VideoFrame::Empty() noexcept {
  data_.reset();
  capacity_ = 0;
  length_ = 0;
}

}  // namespace KO

FramePool::Frame FramePool::Get(std::uint8_t frame_type) {
  Queue& queue = queues_[frame_type];
  Frame frame = queue.empty() ? allocator_(frame_type) : queue.Pop();
  if (frame != nullptr) frame->Clear();
  return frame;
}

// The caller must stop using its other references: a later Get of this type clears the frame and
// hands it out again.
void FramePool::Put(Frame frame) {
  if (frame == nullptr) return;
  const std::uint8_t frame_type = frame->GetFrameType();
  queues_[frame_type].Push(std::move(frame));
}

FramePool::Frame FramePool::DefaultAllocator(std::uint8_t frame_type) {
  return std::make_shared<KO::VideoFrame>(frame_type);
}

std::size_t FramePool::Idle(std::uint8_t frame_type) const {
  const auto found = queues_.find(frame_type);
  return found == queues_.end() ? 0 : found->second.size();
}

void FramePool::Queue::Push(Frame frame) {
  if (count_ == slots_.size()) {
    std::vector<Frame> grown(slots_.empty() ? 2 : slots_.size() * 2);
    // Unwraps the ring while doubling it: with 4 full slots and head_ at 3, slots 3, 0, 1, 2 move
    // to 0, 1, 2, 3, oldest first.
    for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(slots_[(head_ + i) % slots_.size()]);
    slots_ = std::move(grown);
    head_ = 0;
  }
  slots_[(head_ + count_) % slots_.size()] = std::move(frame);
  ++count_;
}

// Must not be called on an empty queue; Get checks that first.
FramePool::Frame FramePool::Queue::Pop() {
  Frame frame = std::move(slots_[head_]);
  head_ = (head_ + 1) % slots_.size();
  --count_;
  return frame;
}

bool RawFrameCache::Store(const std::uint8_t* bytes, std::uint32_t length) {
  if (bytes == nullptr && length != 0) return false;
  if (length > capacity_) {
    data_.reset(new (std::nothrow) std::uint8_t[length]);
    if (data_ == nullptr) {
      capacity_ = 0;
      length_ = 0;
      return false;
    }
    capacity_ = length;
  } else if (data_ == nullptr) {
    // Reached by a zero-length store while no area is held.
    return false;
  }
  if (length != 0) std::memcpy(data_.get(), bytes, length);
  length_ = length;
  return true;
}
