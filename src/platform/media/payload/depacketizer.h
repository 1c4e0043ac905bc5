// Depacketisers: RTP payloads in, media units out.
//
// A depacketiser knows nothing of sockets or clocks. It is fed the packets of one RTP stream in sequence
// order (the receiver has already reordered them and tells it when packets were lost) and queues the units
// that an RTP source hands out, one per read: one NAL unit for H.264 and H.265 (without start code), one
// JPEG picture with its headers rebuilt, one MPEG-4 video frame, one audio access unit or block of samples,
// one metadata document. A unit that lost a fragment is dropped, never patched together. Every unit and the
// queue are bounded; a unit that would exceed its bound is dropped.
//
// Units are copied into the queue (unit_queue.h), whose storage is kept: a stream costs no allocation once
// the queue and the unit in assembly have held its largest units.
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_DEPACKETIZER_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_DEPACKETIZER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/media/rtp/rtp_packet.h"
#include "platform/media/unit_queue.h"

namespace media {

class UnitAssembler;

// A unit as Pop hands it out: views of the depacketiser's storage.
struct MediaUnit {
  std::span<const std::uint8_t> data;
  std::uint32_t rtp_timestamp = 0;
  // The header extension of the packet that completed the unit (from its 4-byte header on), if any; for a
  // fragmented NAL unit, the first one that its fragments carried.
  std::span<const std::uint8_t> extension;
  // Set on the last unit of an access unit, when the format says (the RTP marker bit for video).
  bool end_of_access_unit = false;
};

// What a depacketiser needs from the session description for its stream.
struct PayloadFormat {
  std::string_view media;  // the media type of its m= line: "video", "audio", "application", "text"
  std::string_view codec;  // upper-case encoding name, e.g. "H264", "JPEG", "MPEG4-GENERIC"
  std::uint32_t clock_rate = 90000;
  unsigned channels = 1;
  std::string_view fmtp;  // the a=fmtp parameters after the payload type, e.g. "packetization-mode=1;..."
};

class Depacketizer {
 public:
  virtual ~Depacketizer() = default;

  // Feeds the next packet in sequence order. lost_before: packets were lost between the previous one fed and
  // this one, so a unit in assembly is incomplete.
  virtual void Push(const RtpPacket& packet, bool lost_before) = 0;

  // The oldest complete unit, taken out of the queue; nothing when none is ready. Its bytes stay readable
  // until the next Push, which reuses their storage.
  std::optional<MediaUnit> Pop();
  bool HasUnit() const { return !ready_.empty(); }

  // The most units that wait at once; when full, the oldest is dropped.
  static constexpr std::size_t kMaxQueuedUnits = 64;
  // The largest unit of any format.
  static constexpr std::size_t kMaxUnitBytes = std::size_t{8} * 1024 * 1024;

 protected:
  // Queues the unit `head` followed by `body`, with the timestamp and header extension given; an empty
  // unit, or one beyond kMaxUnitBytes, is not queued.
  void Deliver(std::uint32_t rtp_timestamp, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
               std::span<const std::uint8_t> extension, bool end_of_access_unit);
  // A unit of bytes of one packet, with the packet's timestamp and extension.
  void Deliver(const RtpPacket& packet, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
               bool end_of_access_unit) {
    Deliver(packet.timestamp, head, body, packet.extension, end_of_access_unit);
  }
  // The unit that the assembler holds, which it then no longer does (its storage stays with it).
  void Deliver(UnitAssembler& assembled, std::span<const std::uint8_t> extension, bool end_of_access_unit);

 private:
  struct Queued {
    std::uint32_t rtp_timestamp = 0;
    bool end_of_access_unit = false;
  };
  UnitQueue<Queued, kMaxQueuedUnits> ready_;
};

// The depacketiser for a format, or null when the format is not supported (or its fmtp makes it unreadable).
// An encoding name that no format claims is taken as metadata when the media type is "application", "metadata"
// (which cameras use for their metadata stream) or "text".
std::unique_ptr<Depacketizer> CreateDepacketizer(const PayloadFormat& format);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_DEPACKETIZER_H_
