// What H.264 and H.265 depacketisation share: NAL units handed out one by one, the last of a packet ending the
// access unit when the marker bit is set, and fragmented NAL units reassembled.
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_NAL_DEPACKETIZER_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_NAL_DEPACKETIZER_H_

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/payload/depacketizer.h"
#include "platform/media/payload/unit_assembler.h"

namespace media {

class NalDepacketizer : public Depacketizer {
 public:
  void Push(const RtpPacket& packet, bool lost_before) final;

 protected:
  NalDepacketizer() = default;

  // Unpacks one payload through WholeNal, WholeNals and Fragment. A packet that is not the next fragment of the NAL
  // unit in assembly ends that unit unfinished: the fragments of one NAL unit travel in consecutive packets (RFC 6184
  // section 5.8, RFC 7798 section 4.4.3).
  virtual void Unpack(const RtpPacket& packet) = 0;

  // Hands out the NAL unit `head` + `body`; `last` when no other NAL unit follows it in the packet.
  void WholeNal(const RtpPacket& packet, std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                bool last);

  // Hands out the NAL units of an aggregation packet.
  void WholeNals(const RtpPacket& packet, std::span<const std::span<const std::uint8_t>> nals);

  // One fragment of a NAL unit: `header` is the NAL unit header rebuilt from the fragmentation headers,
  // `data` the fragment's part of the rest.
  void Fragment(const RtpPacket& packet, bool start, bool end, std::span<const std::uint8_t> header,
                std::span<const std::uint8_t> data);

  // Where Unpack gathers the NAL units of an aggregation packet for WholeNals; it keeps its storage.
  std::vector<std::span<const std::uint8_t>> aggregated_;

 private:
  UnitAssembler fragmented_{kMaxVideoUnitBytes};
  bool continued_ = false;               // the packet being unpacked carried a fragment
  std::vector<std::uint8_t> extension_;  // of the unit in assembly; keeps its storage from unit to unit
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_NAL_DEPACKETIZER_H_
