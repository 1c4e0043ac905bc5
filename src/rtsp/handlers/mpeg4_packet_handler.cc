#include "rtsp/handlers/mpeg4_packet_handler.h"

#include <algorithm>
#include <new>

#include "rtsp/codecs/mpeg4_vol.h"
#include "rtsp/handlers/payload_prefix.h"

namespace {

constexpr double kBytesPerPixel = 0.375;
constexpr std::uint32_t kMinFrameBytes = 76800;

// A frame whose layer header cannot be found is taken for VGA at 30 frames a second.
constexpr std::int32_t kDefaultWidth = 640;
constexpr std::int32_t kDefaultHeight = 480;
constexpr std::int32_t kDefaultFrameRate = 30;

// A visual object sequence that carries a picture holds its VOP within this many bytes; one that holds none
// there is configuration only.
constexpr std::size_t kSequenceSearchBytes = 1024;
constexpr std::size_t kMinVolFrameBytes = 8;

constexpr std::uint8_t kI = static_cast<std::uint8_t>(FrameKind::kI);

//   00 00 01 xx: the start codes (ISO/IEC 14496-2 table 6-3) that the handler tells apart by xx.
constexpr std::size_t kStartCodeBytes = 4;
enum StartCode : std::uint8_t {
  kVideoObjectLast = 0x1F,  // video_object_start_code, 00 to 1F
  kVideoObjectLayerFirst = 0x20,
  kVideoObjectLayerLast = 0x2F,  // video_object_layer_start_code, 20 to 2F
  kVisualObjectSequence = 0xB0,
  kUserData = 0xB2,
  kGroupOfVop = 0xB3,
  kVop = 0xB6,  // followed by the byte whose top two bits are vop_coding_type
};

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool AnyStartCode(std::uint8_t) { return true; }
bool IsVop(std::uint8_t code) { return code == kVop; }
bool IsVideoObjectLayer(std::uint8_t code) { return code >= kVideoObjectLayerFirst && code <= kVideoObjectLayerLast; }

// The position of the first start code at or after `from` whose value `wanted` accepts and which has a byte
// after its value; kNone when there is none.
std::size_t FindStartCode(std::span<const std::uint8_t> bytes, std::size_t from, bool (*wanted)(std::uint8_t)) {
  for (std::size_t at = from; at + kStartCodeBytes < bytes.size(); ++at) {
    if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && wanted(bytes[at + 3])) return at;
  }
  return kNone;
}

// Any character but a hexadecimal digit counts as 48.
std::uint32_t HexDigitValue(char digit) {
  if (digit >= '0' && digit <= '9') return static_cast<std::uint32_t>(digit - '0');
  if (digit >= 'A' && digit <= 'F') return static_cast<std::uint32_t>(digit - 'A' + 10);
  if (digit >= 'a' && digit <= 'f') return static_cast<std::uint32_t>(digit - 'a' + 10);
  return 48;
}

}  // namespace

Mpeg4PacketHandler::Mpeg4PacketHandler(MediaBuffer* source, MediaBuffer* user_data)
    : VideoMediaSessionPacketHandler(source, HandlerCodec::kMpeg4, user_data) {}

void Mpeg4PacketHandler::SetConfig(const char* text, std::uint32_t length) {
  configuration_.clear();
  if (text == nullptr) return;
  try {
    configuration_.resize(length / 2);
  } catch (const std::bad_alloc&) {
    configuration_.clear();
    return;
  }
  for (std::size_t i = 0; i < configuration_.size(); ++i) {
    configuration_[i] = static_cast<std::uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
  }
}

std::uint32_t Mpeg4PacketHandler::GetMaxFrameSize(std::uint32_t width, std::uint32_t height) {
  return ScaledFrameSize(width, height, kBytesPerPixel, kMinFrameBytes);
}

std::uint32_t Mpeg4PacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t time) {
  std::uint8_t* data = PayloadOf(length);
  if (data == nullptr) return 0;
  user_data_flag_ = 0;
  presentation_time_ = time;
  time_b_ = presentation_time_setting_;

  const Payload payload(data, length);
  if (length < kStartCodeBytes || payload[0] != 0 || payload[1] != 0 || payload[2] != 1) return 0;
  const std::uint8_t code = payload[3];
  if (code <= kVideoObjectLast) return OnVideoObject(payload);
  if (code <= kVideoObjectLayerLast) return OnVideoObjectLayer(payload);
  switch (code) {
    case kVisualObjectSequence: return OnVisualObjectSequence(payload);
    case kUserData: CopyUserData(data, length); return 0;
    case kGroupOfVop: return OnGroupOfVop(payload);
    case kVop: return OnVop(payload);
    default: return 0;
  }
}

// A video object header is followed by its layer header. A VOP that comes before any layer header cannot be
// decoded: the headers in front of it are kept as the configuration and the VOP is dropped.
std::uint32_t Mpeg4PacketHandler::OnVideoObject(Payload payload) {
  for (std::size_t at = FindStartCode(payload, 0, AnyStartCode); at != kNone;
       at = FindStartCode(payload, at + 1, AnyStartCode)) {
    const std::uint8_t code = payload[at + 3];
    if (code == kVop) {
      StoreConfig(payload.first(at));
      output_frame_type_ = FrameTypeFromVop(payload[at + 4]);
      return 0;
    }
    if (code == kVideoObjectLayerFirst) {
      const std::size_t vop = FindStartCode(payload, at, IsVop);
      if (vop == kNone) return 0;
      output_frame_type_ = FrameTypeFromVop(payload[vop + 4]);
      key_frame_seen_ = 1;
      return Deliver(static_cast<std::uint32_t>(payload.size()));
    }
  }
  return 0;
}

std::uint32_t Mpeg4PacketHandler::OnVideoObjectLayer(Payload payload) {
  const std::size_t vop = FindStartCode(payload, 0, IsVop);
  if (vop == kNone) return 0;
  StoreConfig(payload.first(vop));
  output_frame_type_ = FrameTypeFromVop(payload[vop + 4]);
  if (output_frame_type_ == kI) key_frame_seen_ = 1;
  return Deliver(static_cast<std::uint32_t>(payload.size()));
}

std::uint32_t Mpeg4PacketHandler::OnVisualObjectSequence(Payload payload) {
  const std::size_t vop = FindStartCode(payload.first(std::min(payload.size(), kSequenceSearchBytes)), 0, IsVop);
  if (vop == kNone) {
    StoreConfig(payload);
    return 0;
  }
  output_frame_type_ = FrameTypeFromVop(payload[vop + 4]);
  key_frame_seen_ = 1;
  return Deliver(static_cast<std::uint32_t>(payload.size()));
}

// A group-of-VOP header leads an I-VOP. Without a stored configuration the I-VOP still goes out as it came,
// as a bare I-VOP does: dropping it would leave the VOPs after it to be decoded against a missing picture.
std::uint32_t Mpeg4PacketHandler::OnGroupOfVop(Payload payload) {
  const std::size_t vop = FindStartCode(payload, kStartCodeBytes, IsVop);
  if (vop == kNone || FrameTypeFromVop(payload[vop + 4]) != kI) return 0;
  output_frame_type_ = kI;
  const auto length = static_cast<std::uint32_t>(payload.size());
  return configuration_.empty() ? Deliver(length) : DeliverWithConfiguration(length);
}

std::uint32_t Mpeg4PacketHandler::OnVop(Payload payload) {
  if (payload.size() <= kStartCodeBytes) return 0;  // no vop_coding_type
  output_frame_type_ = FrameTypeFromVop(payload[kStartCodeBytes]);
  const auto length = static_cast<std::uint32_t>(payload.size());
  if (output_frame_type_ == kI && !configuration_.empty()) return DeliverWithConfiguration(length);
  return Deliver(length);
}

std::uint32_t Mpeg4PacketHandler::DeliverWithConfiguration(std::uint32_t length) {
  const std::uint32_t frame_length = PrependToPayload(*source_, length, configuration_);
  if (frame_length == 0) {
    awaiting_key_frame_ = true;
    return 0;
  }
  key_frame_seen_ = 1;
  return Deliver(frame_length);
}

std::uint32_t Mpeg4PacketHandler::Deliver(std::uint32_t length) {
  if (awaiting_key_frame_) {
    if (output_frame_type_ != kI) return 0;
    awaiting_key_frame_ = false;
  }
  if (output_frame_type_ == kI) ParseVol({source_->GetData(), length});
  return length;
}

void Mpeg4PacketHandler::StoreConfig(Payload bytes) {
  try {
    configuration_.assign(bytes.begin(), bytes.end());
  } catch (const std::bad_alloc&) {
    configuration_.clear();
  }
}

void Mpeg4PacketHandler::ParseVol(Payload frame) {
  std::size_t layer = kNone;
  std::size_t next = kNone;
  if (frame.size() >= kMinVolFrameBytes) {
    layer = FindStartCode(frame, 0, IsVideoObjectLayer);
    if (layer != kNone) next = FindStartCode(frame, layer + kStartCodeBytes, AnyStartCode);
  }
  if (next == kNone) return UpdateFormat(kDefaultWidth, kDefaultHeight, kDefaultFrameRate);

  const ipcam::Mpeg4Vol vol = ipcam::ParseMpeg4Vol(frame.subspan(layer, next - layer));
  std::int32_t frame_rate = frame_rate_;
  if (vol.time_increment_resolution != 0 && vol.fixed_time_increment != 0) {
    frame_rate = static_cast<std::int32_t>(vol.time_increment_resolution / vol.fixed_time_increment);
  }
  UpdateFormat(static_cast<std::int32_t>(vol.width), static_cast<std::int32_t>(vol.height), frame_rate);
}
