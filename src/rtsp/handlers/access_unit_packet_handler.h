// Access-unit assembly, which the H.264 and H.265 handlers share. The codec handler reads each NAL unit and
// says what it is; this class collects the slices of a picture into an Annex-B frame and hands finished frames
// back through the source buffer.
//
// A picture ends when the next one starts: cameras do not set the RTP marker reliably, so the slice that opens
// a picture finishes the one in hand, and the last picture of a stream is never output. The opening slice is
// copied into the raw cache first, because handing the finished frame over overwrites the source buffer it
// lies in. A key frame (frame type 1) is led by the codec's stored parameter sets.
//
// Once a B picture has been seen, output runs one frame behind: a finished frame is held until the next one is
// finished, and of the two the earlier capture time goes with the frame that leaves, so that frames leave in
// decode order with times that never run backwards.
//
// A frame that lost a unit (one that would have taken it past 4 MiB, or one whose storage could not be had)
// is not handed over, and neither is any frame after it up to the next key frame: those refer to a picture
// the host never got. The same holds for a frame that the source buffer could not take whole.
#ifndef CORVANE_RTSP_HANDLERS_ACCESS_UNIT_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_ACCESS_UNIT_PACKET_HANDLER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "rtsp/handlers/packet_handler.h"
#include "rtsp/media/media_buffer.h"
#include "rtsp/media/media_frame.h"

class AccessUnitPacketHandler : public VideoMediaSessionPacketHandler {
 public:
  // The codec's step for one NAL unit. An allocation that fails on the way costs the picture in hand (and
  // those after it up to a key frame), never an exception into the session driver.
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) final;

  bool b_frames_seen() const { return b_frames_seen_; }

 protected:
  AccessUnitPacketHandler(MediaBuffer* source, HandlerCodec codec, MediaBuffer* user_data)
      : VideoMediaSessionPacketHandler(source, codec, user_data) {}

  // One NAL unit of `length` bytes at the start of the source buffer; returns what ProcessPacket returns.
  virtual std::uint32_t ProcessNalUnit(std::uint32_t length, std::uint64_t time) = 0;
  // A key frame has just been opened: the codec appends its stored parameter sets with AppendParameterSet.
  virtual void OnKeyFrameOpened() = 0;

  // One slice of `length` bytes at the start of the source buffer, of a picture of frame type `kind` (nothing
  // when the slice type maps to none: the slice is dropped). A slice that starts a picture finishes the one in
  // hand and returns the length of the frame now at the start of the source buffer, or 0; a further slice of
  // the picture in hand is appended to it.
  std::uint32_t AssembleFrame(std::optional<FrameKind> kind, bool starts_picture, std::uint32_t length,
                              std::uint64_t time);
  // Appends a parameter set (time 0) to the frame just opened.
  void AppendParameterSet(std::span<const std::uint8_t> unit);
  // The bytes of the frame in hand; while a key frame is being led, the parameter sets appended so far.
  std::span<const std::uint8_t> CurrentFrameBytes() const;

 private:
  // A frame together with whether it may still go out.
  struct Slot {
    FramePool::Frame frame;
    bool intact = false;
  };

  void OpenFrame(FrameKind kind);
  void Append(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t time);
  // The frame of `first` can no longer go out, nor can any after it up to the next key frame.
  void LoseFrom(Slot& first);
  std::uint32_t DeliverFrame();
  // Copies a finished frame into the source buffer unless it is damaged and returns its length, or 0 when
  // nothing went out; the frame goes back to the pool either way.
  std::uint32_t Emit(Slot leaving);
  std::uint32_t CopyToSource(const KO::IMediaFrame& frame);

  FramePool pool_{FramePool::DefaultAllocator};
  RawFrameCache raw_cache_;
  Slot current_;
  Slot held_;
  bool b_frames_seen_ = false;
  bool awaiting_key_frame_ = false;
};

#endif  // CORVANE_RTSP_HANDLERS_ACCESS_UNIT_PACKET_HANDLER_H_
