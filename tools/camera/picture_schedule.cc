#include "camera/picture_schedule.h"

namespace corvane::camera_sim {
namespace {

// count x unit x seconds / pictures without overflow in a long run: the whole seconds apart from the rest.
std::uint64_t Scaled(std::uint64_t count, std::uint64_t unit, FrameRate rate) {
  const std::uint64_t whole = count / rate.pictures;
  const std::uint64_t rest = count % rate.pictures;
  return whole * rate.seconds * unit + rest * rate.seconds * unit / rate.pictures;
}

}  // namespace

PictureSchedule::Clock::time_point PictureSchedule::Due(std::uint64_t index) const {
  return start_ + std::chrono::nanoseconds(Scaled(index, 1'000'000'000, rate_));
}

std::uint64_t PictureSchedule::Ticks(std::uint64_t index, std::uint64_t clock_rate) const {
  return Scaled(index, clock_rate, rate_);
}

}  // namespace corvane::camera_sim
