// The H.264 handler: turns the NAL units of an H.264 RTP stream (RFC 6184), one per payload and without start
// codes as the subsession's source delivers them, into Annex-B access units for the host. Every key frame is
// led by the stored sequence and picture parameter sets; assembly and the one-frame delay once B pictures
// appear are in AccessUnitPacketHandler.
//
// The SPS is the last one received. The PPS list holds the distinct PPSs in order of arrival, at most
// kMaxPpsUnits of them: a key frame carries them all, and the list then falls back to the SDP's units, so an
// in-band PPS goes in front of the next key frame only unless the camera sends it again.
//
// A payload whose first byte is 0 is taken as a whole Annex-B access unit that the camera framed itself: it
// stays in the buffer as the frame, reported with the type of the slice in it and the payload's own time.
//
// The session driver owns both buffers; everything runs on the processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_H264_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_H264_PACKET_HANDLER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/sdp/parameter_sets.h"
#include "rtsp/codecs/h264_bitstream.h"
#include "rtsp/handlers/access_unit_packet_handler.h"
#include "rtsp/handlers/parameter_set_list.h"
#include "rtsp/media/media_buffer.h"

class H264PacketHandler final : public AccessUnitPacketHandler {
 public:
  static constexpr double kFrameSizePerPixel = 0.225;
  static constexpr std::uint32_t kMinFrameSize = 0x40000;
  // As many as an SDP's sprop-parameter-sets may carry.
  static constexpr std::size_t kMaxPpsUnits = media::kMaxParameterSets;

  H264PacketHandler(MediaBuffer* source, MediaBuffer* user_data);

  // The SDP's "sprop-parameter-sets": its SPS and PPS are stored, and its units kept for the PPS list to fall
  // back to. Text that does not decode stores nothing.
  void SetSPropParameterSets(const char* text, std::uint32_t length);

  std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) override;
  // slice_type mod 5: P, B, I, SP, SI give 2, 3, 1, 2, 1.
  std::uint8_t FrameTypeFromSliceType(std::uint8_t code) override;

  std::span<const std::uint8_t> sps() const { return sps_; }
  const ParameterSetList& pps_list() const { return pps_list_; }

 private:
  using Unit = std::span<const std::uint8_t>;

  std::uint32_t ProcessNalUnit(std::uint32_t length, std::uint64_t time) override;
  void OnKeyFrameOpened() override;

  std::uint32_t ProcessAnnexB(const std::uint8_t* data, std::uint32_t length, std::uint64_t time);
  static std::optional<FrameKind> SliceTypeToFrameType(std::uint32_t slice_type);

  void StoreSps(Unit unit);
  void StorePps(Unit unit);
  void StoreParameterSet(Unit unit);
  void ResetPpsList();
  void AddParameterSets();
  // Reads the SPS among the units just put in front of a key frame.
  void UpdateFormatFromSps(Unit key_frame);

  std::vector<std::uint8_t> sps_;
  ParameterSetList pps_list_{kMaxPpsUnits};
  std::vector<std::vector<std::uint8_t>> sdp_units_;
  corvane::H264SpsInfo sps_info_;
};

#endif  // CORVANE_RTSP_HANDLERS_H264_PACKET_HANDLER_H_
