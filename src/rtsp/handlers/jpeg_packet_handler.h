// The handler of JPEG video ("JPEG" in the SDP). The subsession's source hands over each picture whole, its
// headers rebuilt from RTP/JPEG (RFC 2435), so every payload is one frame, returned in place, and every frame
// is a key frame. The picture size is taken from the baseline frame header of JFIF pictures.
//
// The driver owns the source buffer; the handler runs on the processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_JPEG_PACKET_HANDLER_H_
#define CORVANE_RTSP_HANDLERS_JPEG_PACKET_HANDLER_H_

#include <cstdint>
#include <span>

#include "rtsp/handlers/packet_handler.h"

class JpegPacketHandler : public VideoMediaSessionPacketHandler {
 public:
  explicit JpegPacketHandler(MediaBuffer* source);

  // Returns `length`: the picture stays where it is.
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;
  std::uint32_t GetMaxFrameSize(std::uint32_t width, std::uint32_t height) override;
  std::uint8_t GetFrameType() override { return static_cast<std::uint8_t>(FrameKind::kI); }
  std::uint8_t FrameTypeFromSliceType(std::uint8_t) override { return static_cast<std::uint8_t>(FrameKind::kI); }

 private:
  // Width and height from the first SOF0 marker of a JFIF picture; other pictures leave them as they are.
  void ParseJfifSize(std::span<const std::uint8_t> image);
};

#endif  // CORVANE_RTSP_HANDLERS_JPEG_PACKET_HANDLER_H_
