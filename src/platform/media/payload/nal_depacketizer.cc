#include "platform/media/payload/nal_depacketizer.h"

namespace media {

void NalDepacketizer::Push(const RtpPacket& packet, bool lost_before) {
  if (lost_before) fragmented_.Drop();
  continued_ = false;
  Unpack(packet);
  if (!continued_) fragmented_.Drop();
}

void NalDepacketizer::WholeNal(const RtpPacket& packet, std::span<const std::uint8_t> head,
                               std::span<const std::uint8_t> body, bool last) {
  Deliver(packet, head, body, last && packet.marker);
}

void NalDepacketizer::WholeNals(const RtpPacket& packet, std::span<const std::span<const std::uint8_t>> nals) {
  for (std::size_t i = 0; i < nals.size(); ++i) WholeNal(packet, {}, nals[i], i + 1 == nals.size());
}

void NalDepacketizer::Fragment(const RtpPacket& packet, bool start, bool end, std::span<const std::uint8_t> header,
                               std::span<const std::uint8_t> data) {
  continued_ = true;
  if (start) {
    // A start while a unit is in assembly means that unit lost its end: it is dropped by starting anew.
    fragmented_.Begin(packet.timestamp);
    fragmented_.Append(header);
    extension_.clear();
  } else if (fragmented_.active() && fragmented_.timestamp() != packet.timestamp) {
    fragmented_.Drop();  // the fragments of one NAL unit share its timestamp
  }
  // Without a start seen, fragments are of a unit whose beginning was lost: Append refuses them.
  if (!fragmented_.Append(data)) return;
  // Cameras put a picture's header extension on the packet that opens it, so a fragmented unit keeps the
  // first extension that one of its fragments carried.
  if (extension_.empty()) extension_.assign(packet.extension.begin(), packet.extension.end());
  // A fragment with both start and end bits is not allowed (RFC 6184 section 5.8) but is sent: it is a whole
  // NAL unit.
  if (end) Deliver(fragmented_, extension_, packet.marker);
}

}  // namespace media
