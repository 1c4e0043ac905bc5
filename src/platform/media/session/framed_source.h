// A source of media units, read one at a time.
//
// getNextFrame copies the next unit into the caller's buffer and later runs the after-getting callback,
// always from the scheduler (never inside getNextFrame itself), so that the callback may ask for the next
// unit straight away. One request is outstanding at a time. A unit larger than the buffer is cut: the
// callback reports how many bytes did not fit, and the same unit is offered again, whole, to the next
// request whose buffer has room for it; when the next buffer is still too small, that unit is dropped and
// the next one is offered instead (cut again if it does not fit either). The extension callback sees a unit's
// header extension once, before the unit's first delivery, as a copy it may change.
//
// The after-getting callback may ask for the next unit, stop, or destroy the source (or its owner): once it
// returns, the source touches nothing of itself when it was destroyed. A new getNextFrame while one is
// outstanding replaces it. Units are delivered for as long as the callbacks ask for more, within the one
// scheduled task, so a burst of units does not wait for one owner's select pass each.
//
// The waiting units are copies, in a queue whose storage is kept (unit_queue.h): once it has held the
// largest burst of a stream, queuing and delivering allocate nothing.
#ifndef CORVANE_PLATFORM_MEDIA_SESSION_FRAMED_SOURCE_H_
#define CORVANE_PLATFORM_MEDIA_SESSION_FRAMED_SOURCE_H_

#include <sys/time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/unit_queue.h"

namespace ext {
// Bits of what the source knows about a unit.
enum FrameFlags : std::uint32_t {
  kNoFrameFlags = 0,
  kEndOfAccessUnit = 1,  // the last unit of a picture (the RTP marker bit of video)
  kAfterLoss = 2,        // packets were lost before this unit
};
}  // namespace ext

class FramedSource {
 public:
  using afterGettingFunc = void(void* client_data, unsigned frame_size, unsigned truncated_bytes,
                                timeval presentation_time, unsigned duration_us, timeval second_time,
                                ext::FrameFlags flags);
  using onCloseFunc = void(void* client_data);
  // Sees the RTP header extension of each packet that completes a unit, from its 4-byte header on: (client
  // data, bytes, length, the extension's profile word); returns the bytes it used.
  using extensionDataFunc = unsigned(void* client_data, std::uint8_t* data, unsigned length, std::uint16_t word);

  explicit FramedSource(FdSetTaskScheduler& scheduler);
  virtual ~FramedSource();
  FramedSource(const FramedSource&) = delete;
  FramedSource& operator=(const FramedSource&) = delete;

  void getNextFrame(std::uint8_t* to, unsigned max_size, afterGettingFunc* after_getting, void* after_data,
                    onCloseFunc* on_close, void* close_data);
  void stopGettingFrames();
  bool isCurrentlyAwaitingData() const { return after_getting_ != nullptr; }
  void setExtensionDataFunc(extensionDataFunc* func, void* client_data);

  // For the RTP source behind it: a complete unit, and the end of the stream. The unit's bytes are read
  // within DeliverUnit, which copies them.
  struct Unit {
    std::span<const std::uint8_t> data;
    timeval presentation_time{};
    std::span<const std::uint8_t> extension;
    std::uint16_t extension_word = 0;
    ext::FrameFlags flags = ext::kNoFrameFlags;
  };
  // Queues a unit for the reader; delivery follows from the scheduler. Ignored after HandleClosure.
  void DeliverUnit(const Unit& unit);
  // The stream has ended: on_close runs, from the scheduler, once every waiting unit has been read.
  void HandleClosure();

  // The most units that wait for a reader; the oldest is dropped beyond it.
  static constexpr std::size_t kMaxWaitingUnits = 64;

 private:
  // What the reader learns of a waiting unit besides its bytes.
  struct Waiting {
    timeval presentation_time{};
    std::uint16_t extension_word = 0;
    ext::FrameFlags flags = ext::kNoFrameFlags;
  };

  void ScheduleDelivery();
  void DeliverNow();
  bool HasWork() const { return !waiting_.empty() || (closed_ && !close_reported_); }
  void DropFront();
  // Serves the outstanding request once; false when there was nothing to serve it with or the callback
  // destroyed the source.
  bool ServeRequest();
  void ReportClosure();
  void OfferFront();

  FdSetTaskScheduler& scheduler_;
  // Units may arrive from outside perform (the tunnel's), and their delivery must not wait for a select.
  FdSetTaskScheduler::WakeUpHold wake_up_hold_{scheduler_};
  media::UnitQueue<Waiting, kMaxWaitingUnits> waiting_;
  std::vector<std::uint8_t> extension_copy_;  // what the extension callback is handed
  std::uint8_t* to_ = nullptr;
  unsigned max_size_ = 0;
  afterGettingFunc* after_getting_ = nullptr;
  void* after_data_ = nullptr;
  onCloseFunc* on_close_ = nullptr;
  void* close_data_ = nullptr;
  extensionDataFunc* extension_func_ = nullptr;
  void* extension_data_ = nullptr;
  FdSetTaskScheduler::TaskToken delivery_ = 0;
  bool front_was_cut_ = false;  // the first waiting unit has been delivered cut once
  bool delivering_ = false;     // inside DeliverNow: a new request is served by its loop
  bool closed_ = false;
  bool close_reported_ = false;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

#endif  // CORVANE_PLATFORM_MEDIA_SESSION_FRAMED_SOURCE_H_
