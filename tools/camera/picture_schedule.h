// When the pictures (or audio packets) of a clip fall due as the camera plays it in real time, in a loop
// from a start, and which of them go out. What cannot go out in time is dropped, as a camera drops frames:
// one more than kMaxLateness late, and every one while the sender holds (a stall, a full connection).
// After a drop nothing goes out until a key picture, so that what a client receives always decodes.
// It counts the pictures that went out and those dropped, so that a peer's losses can be told from the
// camera's.
//
// Owned by one stream, on its service's thread.
#ifndef CORVANE_TOOLS_CAMERA_PICTURE_SCHEDULE_H_
#define CORVANE_TOOLS_CAMERA_PICTURE_SCHEDULE_H_

#include <chrono>
#include <cstdint>

#include "camera/clip_picture.h"

namespace corvane::camera_sim {

class PictureSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::milliseconds kMaxLateness{500};
  // A stream holds while its connection has this much unsent.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{2} * 1024 * 1024;

  PictureSchedule() = default;
  PictureSchedule(FrameRate rate, Clock::time_point start) : rate_(rate), start_(start) {}

  // When picture `index` (counted from the start, across loops) is due.
  Clock::time_point Due(std::uint64_t index) const;
  // Its time from the start in units of `clock_rate` a second, for RTP timestamps.
  std::uint64_t Ticks(std::uint64_t index, std::uint64_t clock_rate) const;

  // Goes through the pictures due at `now`, in order, and calls send(index) for each that goes out;
  // hold() is asked before each, is_key(index) after a drop. Returns when the next picture is due.
  template <typename Hold, typename IsKey, typename Send>
  Clock::time_point Run(Clock::time_point now, Hold&& hold, IsKey&& is_key, Send&& send) {
    for (Clock::time_point due = Due(next_); due <= now; due = Due(++next_)) {
      if (hold() || now - due > kMaxLateness) {
        awaiting_key_ = true;
        ++dropped_;
        continue;
      }
      if (awaiting_key_ && !is_key(next_)) {
        ++dropped_;
        continue;
      }
      awaiting_key_ = false;
      send(next_);
      ++sent_;
    }
    return Due(next_);
  }

  // Of the pictures due so far: those sent, and those dropped.
  std::uint64_t sent() const { return sent_; }
  std::uint64_t dropped() const { return dropped_; }

 private:
  FrameRate rate_;
  Clock::time_point start_;
  std::uint64_t next_ = 0;
  bool awaiting_key_ = false;
  std::uint64_t sent_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_PICTURE_SCHEDULE_H_
