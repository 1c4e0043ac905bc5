// An RTP packet (RFC 3550 section 5.1), as views into the bytes that it was parsed from.
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |V=2|P|X|  CC   |M|     PT      |       sequence number         |
//   |                           timestamp                           |
//   |           synchronization source (SSRC) identifier            |
//   |            contributing source (CSRC) identifiers             |  CC x 4 bytes
//   |      defined by profile       |            length             |  if X: header extension,
//   |                        header extension                       |  length x 4 bytes
//   |                            payload  ...     | padding | count |  if P: count bytes of padding
#ifndef CORVANE_PLATFORM_MEDIA_RTP_RTP_PACKET_H_
#define CORVANE_PLATFORM_MEDIA_RTP_RTP_PACKET_H_

#include <cstdint>
#include <optional>
#include <span>

namespace media {

struct RtpPacket {
  bool marker = false;
  std::uint8_t payload_type = 0;
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  std::uint8_t csrc_count = 0;
  // The header extension from its 4-byte header on (profile word and length included); empty without one.
  std::span<const std::uint8_t> extension;
  // The payload, padding removed.
  std::span<const std::uint8_t> payload;
};

// Parses one RTP packet; nothing when the bytes are not a well-formed version-2 packet.
std::optional<RtpPacket> ParseRtpPacket(std::span<const std::uint8_t> bytes);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_RTP_PACKET_H_
