// The handler of MPEG-4 Visual video ("MP4V-ES" in the SDP, RFC 6416). The subsession's source hands over one
// frame per payload, beginning with a start code: a VOP, perhaps led by a group-of-VOP header or by the
// stream's configuration (visual object sequence, visual object, video object layer). Each payload is at
// most one frame and is returned in place.
//
// The configuration comes from the SDP "config" parameter or from the stream. It is put in front of I-VOPs
// that arrive without it, so that a recording can start at any key frame, and the picture size and frame rate
// are read from its video object layer header. An I-VOP that the configuration would push past the video
// buffer's maximum is dropped, and so is every VOP after it up to the next I-VOP, which would be decoded
// against a picture that never arrived.
//
// The driver owns both buffers; the handler runs on the processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_MPEG4_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_MPEG4_PACKET_HANDLER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "rtsp/handlers/packet_handler.h"

class Mpeg4PacketHandler : public VideoMediaSessionPacketHandler {
 public:
  Mpeg4PacketHandler(MediaBuffer* source, MediaBuffer* user_data);

  // Takes the configuration from the hex text of the SDP "config" parameter, two digits a byte; a last
  // unpaired digit is ignored.
  void SetConfig(const char* text, std::uint32_t length);

  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;
  std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) override;
  std::uint8_t FrameTypeFromSliceType(std::uint8_t code) override { return FrameTypeFromVop(code); }

  // The frame type of a VOP from the byte after its start code, whose top two bits are vop_coding_type:
  // 1 I, 2 P, 3 B, 4 S.
  static std::uint8_t FrameTypeFromVop(std::uint8_t vop_byte) { return static_cast<std::uint8_t>((vop_byte >> 6) + 1); }

  // The stored configuration; empty when there is none.
  std::span<const std::uint8_t> configuration() const { return configuration_; }

 private:
  using Payload = std::span<const std::uint8_t>;

  // One step for each start code that a payload can begin with; each returns the frame length or 0.
  std::uint32_t OnVideoObject(Payload payload);
  std::uint32_t OnVideoObjectLayer(Payload payload);
  std::uint32_t OnVisualObjectSequence(Payload payload);
  std::uint32_t OnGroupOfVop(Payload payload);
  std::uint32_t OnVop(Payload payload);

  // Returns the frame of `length` bytes, reading its layer header first when it is an I-VOP.
  std::uint32_t Deliver(std::uint32_t length);
  // Puts the configuration in front of the I-VOP payload of `length` bytes and delivers it.
  std::uint32_t DeliverWithConfiguration(std::uint32_t length);
  void StoreConfig(Payload bytes);
  void ParseVol(Payload frame);

  std::vector<std::uint8_t> configuration_;
  // Set when an I-VOP was dropped for its size; cleared by the next I-VOP delivered.
  bool awaiting_key_frame_ = false;
};

#endif  // CORVANE_RTSP_HANDLERS_MPEG4_PACKET_HANDLER_H_
