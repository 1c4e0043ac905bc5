#include "rtsp/handlers/access_unit_packet_handler.h"

#include <cstring>
#include <exception>
#include <utility>

std::uint32_t AccessUnitPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t time) {
  try {
    return ProcessNalUnit(length, time);
  } catch (const std::exception&) {
    LoseFrom(current_);
    return 0;
  }
}

std::uint32_t AccessUnitPacketHandler::AssembleFrame(std::optional<FrameKind> kind, bool starts_picture,
                                                     std::uint32_t length, std::uint64_t time) {
  const std::uint8_t* payload = source_->GetData();
  if (payload == nullptr || !kind) return 0;
  if (!starts_picture) {
    Append(payload, length, time);
    return 0;
  }
  const bool cached = raw_cache_.Store(payload, length);
  const std::uint32_t delivered = DeliverFrame();
  OpenFrame(*kind);
  if (*kind == FrameKind::kI) {
    key_frame_seen_ = 1;
    OnKeyFrameOpened();
  } else if (*kind == FrameKind::kB) {
    b_frames_seen_ = true;
  }
  if (!cached) {
    LoseFrom(current_);  // the picture's first slice is gone
    return delivered;
  }
  Append(raw_cache_.data(), length, time);
  if (current_.frame != nullptr) current_.frame->SetPresentationTime(presentation_time_setting_);
  return delivered;
}

void AccessUnitPacketHandler::AppendParameterSet(std::span<const std::uint8_t> unit) {
  Append(unit.data(), static_cast<std::uint32_t>(unit.size()), 0);
}

std::span<const std::uint8_t> AccessUnitPacketHandler::CurrentFrameBytes() const {
  if (current_.frame == nullptr || current_.frame->GetData() == nullptr) return {};
  return {current_.frame->GetData(), current_.frame->GetLength()};
}

void AccessUnitPacketHandler::OpenFrame(FrameKind kind) {
  if (kind == FrameKind::kI) awaiting_key_frame_ = false;
  current_.frame = pool_.Get(static_cast<std::uint8_t>(kind));
  current_.intact = !awaiting_key_frame_;
  if (current_.frame == nullptr) LoseFrom(current_);
}

void AccessUnitPacketHandler::Append(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t time) {
  if (current_.frame == nullptr) return;
  if (!current_.frame->AppendNal(bytes, length, time)) LoseFrom(current_);
}

void AccessUnitPacketHandler::LoseFrom(Slot& first) {
  first.intact = false;
  awaiting_key_frame_ = true;
}

std::uint32_t AccessUnitPacketHandler::DeliverFrame() {
  if (!b_frames_seen_) {
    if (current_.frame == nullptr) return 0;
    const FramePool::Frame frame = current_.frame;
    const std::uint32_t delivered = Emit(std::exchange(current_, Slot{}));
    if (delivered != 0) time_b_ = frame->GetPresentationTime();
    return delivered;
  }
  if (held_.frame == nullptr) {
    held_ = std::exchange(current_, Slot{});
    return 0;
  }
  if (current_.frame == nullptr) return 0;
  KO::IMediaFrame& earlier = *held_.frame;
  KO::IMediaFrame& later = *current_.frame;
  if (later.GetTimeB() < earlier.GetTimeB()) {
    const std::uint64_t time_b = earlier.GetTimeB();
    earlier.SetTimeB(later.GetTimeB());
    later.SetTimeB(time_b);
    const std::uint64_t presentation = earlier.GetPresentationTime();
    earlier.SetPresentationTime(later.GetPresentationTime());
    later.SetPresentationTime(presentation);
  }
  return Emit(std::exchange(held_, std::exchange(current_, Slot{})));
}

std::uint32_t AccessUnitPacketHandler::Emit(Slot leaving) {
  std::uint32_t delivered = 0;
  if (leaving.intact) {
    delivered = CopyToSource(*leaving.frame);
    if (delivered == 0) LoseFrom(held_);  // the host misses this one, so the frame after it is no use either
  }
  if (delivered != 0) {
    output_frame_type_ = leaving.frame->GetFrameType();
    presentation_time_ = leaving.frame->GetTimeB();
  }
  pool_.Put(std::move(leaving.frame));
  return delivered;
}

std::uint32_t AccessUnitPacketHandler::CopyToSource(const KO::IMediaFrame& frame) {
  const std::uint32_t length = frame.GetLength();
  if (length == 0 || frame.GetData() == nullptr) return 0;
  std::uint32_t granted = 0;
  std::uint8_t* target = source_->GetBuffer(length, &granted);
  // A cut frame would reach the host as if whole; the source buffer's maximum is the frame's, so this only
  // happens when the buffer cannot grow.
  if (target == nullptr || granted < length) return 0;
  std::memcpy(target, frame.GetData(), length);
  return length;
}
