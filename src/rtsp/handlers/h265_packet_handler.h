// The H.265 handler: turns the NAL units of an H.265 RTP stream (RFC 7798), one per payload with its two-byte
// NAL header and without start codes, into Annex-B access units for the host. Every key frame (any picture
// whose first slice segment is an I slice) is led by the stored video, sequence and picture parameter sets;
// assembly and the one-frame delay once B pictures appear are in AccessUnitPacketHandler.
//
// Parameter sets accumulate for the handler's life: the VPS and SPS tables keep the last bytes per id, the PPS
// list one PPS per pps_pic_parameter_set_id, a newer one replacing the one of its id. Each VPS and SPS id is
// parsed once, for the picture size and frame rate; a set that the parser refuses is dropped and the stored
// one stays.
//
// The session driver owns both buffers; everything runs on the processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_H265_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_H265_PACKET_HANDLER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "rtsp/codecs/h265_bitstream.h"
#include "rtsp/handlers/access_unit_packet_handler.h"
#include "rtsp/handlers/parameter_set_list.h"
#include "rtsp/media/media_buffer.h"

namespace ipcam {

// The host's video record has no media-format bit for H.265: its frames go out with the format word's base
// alone.
inline constexpr std::uint32_t kH265HostFormatBits = 0;

class H265PacketHandler final : public AccessUnitPacketHandler {
 public:
  static constexpr double kFrameSizePerPixel = 0.2;
  static constexpr std::uint32_t kMinFrameSize = 0x40000;
  // The standard's ranges: sps_seq_parameter_set_id 0 to 15, pps_pic_parameter_set_id 0 to 63.
  static constexpr std::uint32_t kMaxSpsId = 15;
  static constexpr std::uint32_t kMaxPpsId = 63;

  H265PacketHandler(MediaBuffer* source, MediaBuffer* user_data);

  // One of the SDP's "sprop-vps", "sprop-sps" and "sprop-pps" (the driver passes each in turn): every unit
  // of the comma-separated Base64 list is stored as if it had arrived in-band.
  void SetSPropParameterSets(const char* text, std::uint32_t length);

  std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) override;
  // slice_type 0 B, 1 P, 2 I give 3, 2, 1; any other value 0.
  std::uint8_t FrameTypeFromSliceType(std::uint8_t code) override;

  // Indexed by id; an id never received holds an empty unit.
  const std::vector<std::vector<std::uint8_t>>& vps_table() const { return vps_table_; }
  const std::vector<std::vector<std::uint8_t>>& sps_table() const { return sps_table_; }
  const ParameterSetList& pps_list() const { return pps_list_; }

 private:
  using Unit = std::span<const std::uint8_t>;

  std::uint32_t ProcessNalUnit(std::uint32_t length, std::uint64_t time) override;
  void OnKeyFrameOpened() override;

  static std::optional<FrameKind> SliceTypeToFrameType(std::uint32_t slice_type);

  void StoreVps(Unit unit);
  void StoreSps(Unit unit);
  void StorePps(Unit unit);
  void StoreParameterSet(Unit unit);
  void AddParameterSets();

  corvane::H265SliceHeader slice_header_;
  std::vector<std::vector<std::uint8_t>> vps_table_;
  std::vector<std::vector<std::uint8_t>> sps_table_;
  ParameterSetList pps_list_{kMaxPpsId + 1};
  corvane::H265ParseState parse_state_;
};

}  // namespace ipcam

#endif  // CORVANE_RTSP_HANDLERS_H265_PACKET_HANDLER_H_
