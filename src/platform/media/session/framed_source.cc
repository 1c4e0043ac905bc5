#include "platform/media/session/framed_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/media/byte_buffer.h"

FramedSource::FramedSource(FdSetTaskScheduler& scheduler) : scheduler_(scheduler) {}

FramedSource::~FramedSource() { scheduler_.unscheduleDelayedTask(delivery_); }

void FramedSource::getNextFrame(std::uint8_t* to, unsigned max_size, afterGettingFunc* after_getting, void* after_data,
                                onCloseFunc* on_close, void* close_data) {
  to_ = to;
  max_size_ = to != nullptr ? max_size : 0;
  after_getting_ = after_getting;
  after_data_ = after_data;
  on_close_ = on_close;
  close_data_ = close_data;
  if (isCurrentlyAwaitingData() && !delivering_ && HasWork()) ScheduleDelivery();
}

void FramedSource::stopGettingFrames() {
  scheduler_.unscheduleDelayedTask(delivery_);
  to_ = nullptr;
  max_size_ = 0;
  after_getting_ = nullptr;
  after_data_ = nullptr;
  on_close_ = nullptr;
  close_data_ = nullptr;
}

void FramedSource::setExtensionDataFunc(extensionDataFunc* func, void* client_data) {
  extension_func_ = func;
  extension_data_ = client_data;
}

void FramedSource::DeliverUnit(const Unit& unit) {
  if (closed_) return;
  if (waiting_.full()) DropFront();
  waiting_.push({unit.presentation_time, unit.extension_word, unit.flags}, unit.data, {}, unit.extension);
  if (isCurrentlyAwaitingData() && !delivering_) ScheduleDelivery();
}

void FramedSource::HandleClosure() {
  if (closed_) return;
  closed_ = true;
  if (isCurrentlyAwaitingData() && !delivering_) ScheduleDelivery();
}

// The destructor cancels the task, so the task finds the source alive.
void FramedSource::ScheduleDelivery() {
  if (delivery_ != 0) return;
  delivery_ = scheduler_.scheduleDelayedTask(0, [this] { DeliverNow(); });
}

// Serves requests for as long as the callbacks ask for more and something waits. The budget is what waits
// now (and the closure), so units that arrive meanwhile wait for the next task instead of holding perform.
void FramedSource::DeliverNow() {
  delivery_ = 0;
  std::size_t budget = waiting_.size() + 1;
  delivering_ = true;
  while (budget > 0 && isCurrentlyAwaitingData() && HasWork()) {
    --budget;
    if (!ServeRequest()) return;  // the callback destroyed the source
  }
  delivering_ = false;
  if (isCurrentlyAwaitingData() && HasWork()) ScheduleDelivery();
}

void FramedSource::DropFront() {
  waiting_.pop_front();
  front_was_cut_ = false;
}

bool FramedSource::ServeRequest() {
  const std::weak_ptr<char> alive = alive_;
  // A unit offered cut once gets one more chance, whole; a buffer still too small gets the next unit.
  if (front_was_cut_ && !waiting_.empty() && waiting_.front_data().size() > max_size_) DropFront();
  if (waiting_.empty()) {
    ReportClosure();
  } else {
    OfferFront();
  }
  return !alive.expired();
}

void FramedSource::ReportClosure() {
  if (!closed_ || close_reported_) return;
  close_reported_ = true;
  onCloseFunc* const on_close = on_close_;
  void* const close_data = close_data_;
  stopGettingFrames();
  if (on_close != nullptr) on_close(close_data);
}

// Copies the first waiting unit, or as much of it as fits, into the request's buffer and ends the request
// before its callback runs, so that the callback may make the next one.
void FramedSource::OfferFront() {
  if (!front_was_cut_ && extension_func_ != nullptr && !waiting_.front_extension().empty()) {
    const std::weak_ptr<char> alive = alive_;
    // The callback may write into its bytes: it gets a copy.
    media::AssignBytes(extension_copy_, waiting_.front_extension());
    extension_func_(extension_data_, extension_copy_.data(), static_cast<unsigned>(extension_copy_.size()),
                    waiting_.front().extension_word);
    if (alive.expired() || waiting_.empty() || !isCurrentlyAwaitingData()) return;
  }
  const Waiting& unit = waiting_.front();
  const std::span<const std::uint8_t> data = waiting_.front_data();
  const std::size_t size = std::min<std::size_t>(data.size(), std::numeric_limits<unsigned>::max());
  const unsigned frame_size = static_cast<unsigned>(std::min<std::size_t>(size, max_size_));
  const unsigned truncated = static_cast<unsigned>(size - frame_size);
  if (frame_size > 0) std::memcpy(to_, data.data(), frame_size);
  const timeval presentation_time = unit.presentation_time;
  const ext::FrameFlags flags = unit.flags;
  if (truncated > 0) {
    front_was_cut_ = true;
  } else {
    DropFront();
  }
  afterGettingFunc* const after_getting = after_getting_;
  void* const after_data = after_data_;
  stopGettingFrames();
  after_getting(after_data, frame_size, truncated, presentation_time, 0, timeval{}, flags);
}
