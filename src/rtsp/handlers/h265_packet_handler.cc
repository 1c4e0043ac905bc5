#include "rtsp/handlers/h265_packet_handler.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "platform/media/session/parameter_set_text.h"

namespace ipcam {
namespace {

// nal_unit_type (ITU-T H.265 table 7-1).
constexpr std::uint8_t kVps = 32;
constexpr std::uint8_t kSps = 33;
constexpr std::uint8_t kPps = 34;
constexpr std::uint8_t kPrefixSei = 39;

// The NAL header (2 bytes) and the first byte behind it, where first_slice_segment_in_pic_flag is bit 7.
constexpr std::uint32_t kMinPayload = 3;
constexpr std::uint8_t kFirstSliceSegmentInPic = 0x80;

std::uint8_t NalType(std::uint8_t header) { return (header >> 1) & 0x3F; }

// Coded slice segments: 0 to 9 and the IRAP pictures 16 to 21; the others of 0 to 31 are reserved.
bool IsSliceSegment(std::uint8_t type) { return type <= 9 || (type >= 16 && type <= 21); }

// pps_pic_parameter_set_id, the first field behind the NAL header.
std::uint32_t PpsId(std::span<const std::uint8_t> unit) {
  corvane::H265BitReader reader;
  reader.Init(unit.data(), static_cast<std::uint32_t>(unit.size()));
  reader.ReadBits(16);
  return reader.ReadUe();
}

std::uint32_t Size(std::span<const std::uint8_t> unit) { return static_cast<std::uint32_t>(unit.size()); }

}  // namespace

H265PacketHandler::H265PacketHandler(MediaBuffer* source, MediaBuffer* user_data)
    : AccessUnitPacketHandler(source, HandlerCodec::kH265, user_data) {
  parse_state_.Init();
}

void H265PacketHandler::SetSPropParameterSets(const char* text, std::uint32_t length) {
  if (text == nullptr) return;
  try {
    for (const media::NalUnit& unit : parseSPropParameterSets(std::string_view(text, length))) {
      StoreParameterSet(unit);
    }
  } catch (const std::exception&) {
    // Out of memory for a few parameter sets: the stream goes on with what was stored.
  }
}

std::uint32_t H265PacketHandler::GetMaxFrameSize(std::uint32_t width, std::uint32_t height) {
  return ScaledFrameSize(width, height, kFrameSizePerPixel, kMinFrameSize);
}

std::uint8_t H265PacketHandler::FrameTypeFromSliceType(std::uint8_t code) {
  const std::optional<FrameKind> kind = SliceTypeToFrameType(code);
  return kind ? static_cast<std::uint8_t>(*kind) : 0;
}

std::uint32_t H265PacketHandler::ProcessNalUnit(std::uint32_t length, std::uint64_t time) {
  const std::uint8_t* data = PayloadOf(length);
  if (data == nullptr || length < kMinPayload) return 0;
  const std::uint8_t type = NalType(data[0]);
  user_data_flag_ = 0;
  if (type > kPrefixSei) return 0;  // aggregation (48) and fragmentation (49) units are the media layer's

  if (IsSliceSegment(type)) {
    // Only a picture's first slice segment has its header read; the others keep the picture's slice_type.
    if ((data[2] & kFirstSliceSegmentInPic) != 0) {
      parse_state_.ParseSliceHeader(data + 2, length - 2, type, slice_header_);
    } else {
      slice_header_.first_slice_segment_in_pic_flag = 0;
    }
    return AssembleFrame(SliceTypeToFrameType(slice_header_.slice_type),
                         slice_header_.first_slice_segment_in_pic_flag == 1, length, time);
  }
  const Unit unit(data, length);
  switch (type) {
    case kVps: StoreVps(unit); break;
    case kSps: StoreSps(unit); break;
    case kPps: StorePps(unit); break;
    case kPrefixSei: CopyUserData(data, length); break;
    default: break;
  }
  return 0;
}

std::optional<FrameKind> H265PacketHandler::SliceTypeToFrameType(std::uint32_t slice_type) {
  switch (slice_type) {
    case 0: return FrameKind::kB;
    case 1: return FrameKind::kP;
    case 2: return FrameKind::kI;
    default: return std::nullopt;
  }
}

void H265PacketHandler::OnKeyFrameOpened() { AddParameterSets(); }

void H265PacketHandler::StoreVps(Unit unit) {
  if (unit.size() < kMinPayload || NalType(unit[0]) != kVps) return;
  const std::uint8_t id = unit[2] >> 4;  // vps_video_parameter_set_id
  if (id < vps_table_.size() && std::ranges::equal(vps_table_[id], unit)) return;
  try {
    corvane::H265ParseState scratch;
    scratch.Init();
    scratch.ParseVps(unit.data(), Size(unit));
  } catch (const std::out_of_range&) {
    return;  // refused: the stored VPS stays
  }
  if (vps_table_.size() <= id) vps_table_.resize(id + 1u);
  vps_table_[id].assign(unit.begin(), unit.end());
  if (!parse_state_.HasVps(id)) parse_state_.ParseVps(unit.data(), Size(unit));
  UpdateFormat(width_, height_, static_cast<std::int32_t>(parse_state_.frame_rate));
}

void H265PacketHandler::StoreSps(Unit unit) {
  if (unit.size() < kMinPayload || NalType(unit[0]) != kSps) return;
  // A repeat is found among the stored units without parsing it for its id: cameras repeat their SPS before
  // every key frame, and parsing one allocates.
  if (std::ranges::any_of(sps_table_,
                          [&](const std::vector<std::uint8_t>& sps) { return std::ranges::equal(sps, unit); }))
    return;
  std::uint32_t id = 0;
  try {
    corvane::H265ParseState scratch;
    scratch.Init();
    id = scratch.ParseSps(unit.data(), Size(unit));
  } catch (const std::out_of_range&) {
    return;  // refused: the stored SPS stays
  }
  if (id > kMaxSpsId) return;
  if (sps_table_.size() <= id) sps_table_.resize(id + 1u);
  sps_table_[id].assign(unit.begin(), unit.end());
  // A changed SPS under a known id goes in front of key frames but is not read again.
  if (parse_state_.HasSps(id)) return;
  parse_state_.ParseSps(unit.data(), Size(unit));
  UpdateFormat(static_cast<std::int32_t>(parse_state_.GetWidth()), static_cast<std::int32_t>(parse_state_.GetHeight()),
               static_cast<std::int32_t>(parse_state_.frame_rate));
}

void H265PacketHandler::StorePps(Unit unit) {
  if (unit.size() < kMinPayload || pps_list_.Contains(unit)) return;
  const std::uint32_t id = PpsId(unit);
  if (id > kMaxPpsId) return;  // beyond the standard's range, or a unit cut before its id
  if (!parse_state_.HasPps(0)) parse_state_.ParsePps(unit.data(), Size(unit));
  // A newer PPS replaces the one of its id, so an outdated one that arrives later cannot win.
  for (std::size_t i = 0; i < pps_list_.size(); ++i) {
    if (PpsId(pps_list_[i]) == id) {
      pps_list_.Replace(i, unit);
      return;
    }
  }
  pps_list_.Append(unit);
}

void H265PacketHandler::StoreParameterSet(Unit unit) {
  if (unit.empty()) return;
  switch (NalType(unit[0])) {
    case kVps: StoreVps(unit); break;
    case kSps: StoreSps(unit); break;
    case kPps: StorePps(unit); break;
    default: break;
  }
}

void H265PacketHandler::AddParameterSets() {
  if (vps_table_.empty() || (sps_table_.empty() && pps_list_.empty())) return;
  for (const std::vector<std::uint8_t>& vps : vps_table_) {
    if (!vps.empty()) AppendParameterSet(vps);
  }
  for (const std::vector<std::uint8_t>& sps : sps_table_) {
    if (!sps.empty()) AppendParameterSet(sps);
  }
  for (std::size_t i = 0; i < pps_list_.size(); ++i) AppendParameterSet(pps_list_[i]);
}

}  // namespace ipcam
