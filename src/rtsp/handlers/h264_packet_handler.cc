#include "rtsp/handlers/h264_packet_handler.h"

#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

#include "platform/media/session/parameter_set_text.h"

namespace {

// nal_unit_type (ITU-T H.264 table 7-1).
constexpr std::uint8_t kNonIdrSlice = 1;
constexpr std::uint8_t kIdrSlice = 5;
constexpr std::uint8_t kSei = 6;
constexpr std::uint8_t kSps = 7;
constexpr std::uint8_t kPps = 8;

constexpr std::uint8_t kDefaultFrameRate = 30;

std::uint8_t NalType(std::uint8_t header) { return header & 0x1F; }

// The first fields of a slice header, read from the bytes behind the NAL header byte.
struct SliceStart {
  std::uint32_t first_mb_in_slice = 0;
  std::uint32_t slice_type = 0;  // mod 5, or 0 for a value the standard does not have
};

SliceStart ReadSliceStart(const std::uint8_t* bytes, std::uint32_t length) {
  corvane::H264BitReader reader;
  reader.Init(bytes, length);
  SliceStart slice;
  slice.first_mb_in_slice = reader.ReadUe();
  const std::uint32_t slice_type = reader.ReadUe();
  slice.slice_type = slice_type < 10 ? slice_type % 5 : 0;
  return slice;
}

}  // namespace

H264PacketHandler::H264PacketHandler(MediaBuffer* source, MediaBuffer* user_data)
    : AccessUnitPacketHandler(source, HandlerCodec::kH264, user_data) {
  sps_info_.Init();
}

void H264PacketHandler::SetSPropParameterSets(const char* text, std::uint32_t length) {
  sdp_units_.clear();
  if (text == nullptr) return;
  try {
    for (media::NalUnit& unit : parseSPropParameterSets(std::string_view(text, length))) {
      if (unit.empty()) continue;
      StoreParameterSet(unit);
      sdp_units_.push_back(std::move(unit));
    }
  } catch (const std::exception&) {
    // Out of memory for a few parameter sets: the stream goes on with what was stored.
  }
}

std::uint32_t H264PacketHandler::GetMaxFrameSize(std::uint32_t width, std::uint32_t height) {
  return ScaledFrameSize(width, height, kFrameSizePerPixel, kMinFrameSize);
}

std::uint8_t H264PacketHandler::FrameTypeFromSliceType(std::uint8_t code) {
  constexpr std::uint8_t kFrameTypes[5] = {2, 3, 1, 2, 1};
  return kFrameTypes[code % 5];
}

std::uint32_t H264PacketHandler::ProcessNalUnit(std::uint32_t length, std::uint64_t time) {
  const std::uint8_t* data = PayloadOf(length);
  if (data == nullptr || length == 0) return 0;
  const std::uint8_t header = data[0];
  // Types 1 and 5 (nal_ref_idc and the forbidden bit aside) carry a slice header worth reading here.
  const SliceStart slice = (header & 0x1B) == 1 ? ReadSliceStart(data + 1, length - 1) : SliceStart{};
  user_data_flag_ = 0;
  if (header == 0) return ProcessAnnexB(data, length, time);

  const Unit unit(data, length);
  const std::uint8_t type = NalType(header);
  if (type >= kNonIdrSlice && type <= kIdrSlice) {
    // Data partitions (2 to 4) have no slice header read here, so each counts as a P picture's start.
    return AssembleFrame(SliceTypeToFrameType(slice.slice_type), slice.first_mb_in_slice == 0, length, time);
  }
  switch (type) {
    case kSei: CopyUserData(data, length); break;
    case kSps: StoreSps(unit); break;
    case kPps: StorePps(unit); break;
    default: break;  // aggregation and fragmentation units (24 to 29) are the media layer's; the rest unused
  }
  return 0;
}

std::uint32_t H264PacketHandler::ProcessAnnexB(const std::uint8_t* data, std::uint32_t length, std::uint64_t time) {
  constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
  if (length < sizeof kStartCode || std::memcmp(data, kStartCode, sizeof kStartCode) != 0) return 0;
  std::uint32_t remaining = length;
  const std::uint8_t* unit = data;
  while ((unit = corvane::H264FindStartCode(unit, &remaining)) != nullptr && remaining != 0) {
    const std::uint8_t type = NalType(unit[0]);
    if (type != kNonIdrSlice && type != kIdrSlice) continue;
    const SliceStart slice = ReadSliceStart(unit + 1, remaining - 1);
    output_frame_type_ = FrameTypeFromSliceType(static_cast<std::uint8_t>(slice.slice_type));
    presentation_time_ = time;
    time_b_ = presentation_time_setting_;
    if (type == kIdrSlice) key_frame_seen_ = 1;
    return length;
  }
  return 0;
}

std::optional<FrameKind> H264PacketHandler::SliceTypeToFrameType(std::uint32_t slice_type) {
  switch (slice_type) {
    case 0:  // P
    case 3:  // SP
      return FrameKind::kP;
    case 1: return FrameKind::kB;
    case 2:  // I
    case 4:  // SI
      return FrameKind::kI;
    default: return std::nullopt;
  }
}

void H264PacketHandler::OnKeyFrameOpened() {
  AddParameterSets();
  UpdateFormatFromSps(CurrentFrameBytes());
}

void H264PacketHandler::StoreSps(Unit unit) {
  if (unit.empty() || NalType(unit[0]) != kSps) return;
  sps_.assign(unit.begin(), unit.end());
}

void H264PacketHandler::StorePps(Unit unit) {
  // A full list takes no more until the next key frame resets it.
  if (!pps_list_.Contains(unit)) pps_list_.Append(unit);
}

void H264PacketHandler::StoreParameterSet(Unit unit) {
  if (unit.empty()) return;
  if (NalType(unit[0]) == kSps) StoreSps(unit);
  if (NalType(unit[0]) == kPps) StorePps(unit);
}

void H264PacketHandler::ResetPpsList() {
  pps_list_.Clear();
  for (const std::vector<std::uint8_t>& unit : sdp_units_) {
    if (NalType(unit[0]) == kPps) StorePps(unit);
  }
}

void H264PacketHandler::AddParameterSets() {
  if (!sps_.empty()) AppendParameterSet(sps_);
  if (pps_list_.empty()) return;
  for (std::size_t i = 0; i < pps_list_.size(); ++i) AppendParameterSet(pps_list_[i]);
  ResetPpsList();
}

void H264PacketHandler::UpdateFormatFromSps(Unit key_frame) {
  std::uint32_t slice_type = 0;
  sps_info_.ProbeSlice(key_frame.data(), static_cast<std::uint32_t>(key_frame.size()), &slice_type);
  const auto frame_rate =
      static_cast<std::int32_t>(sps_info_.fixed_frame_rate != 0 ? sps_info_.frame_rate : kDefaultFrameRate);
  UpdateFormat(static_cast<std::int32_t>(sps_info_.GetWidth()), static_cast<std::int32_t>(sps_info_.GetHeight()),
               frame_rate);
}
