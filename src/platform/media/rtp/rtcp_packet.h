// RTCP compound packets (RFC 3550 section 6), as the camera sends them: parsed into views of the bytes.
//
// Every RTCP packet starts with the same word; length counts the 32-bit words after it:
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |V=2|P|  count  |      PT       |             length            |
//
//   SR  (200): SSRC of sender, NTP timestamp (64 bits), RTP timestamp, packet count, octet count,
//              then count report blocks
//   RR  (201): SSRC of packet sender, then count report blocks
//   SDES(202): count chunks: SSRC, items (type, length, text) up to a zero type, padded to 32 bits
//   BYE (203): count SSRCs, then an optional reason (length, text)
//   APP (204): SSRC, 4-character name, application data; count is the subtype
//
//   report block: SSRC | fraction lost (8) | cumulative lost (24, signed) | extended highest sequence |
//                 interarrival jitter | last SR (LSR) | delay since last SR (DLSR)
#ifndef CORVANE_PLATFORM_MEDIA_RTP_RTCP_PACKET_H_
#define CORVANE_PLATFORM_MEDIA_RTP_RTCP_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace media {

enum class RtcpType : std::uint8_t {
  SenderReport = 200,
  ReceiverReport = 201,
  SourceDescription = 202,
  Goodbye = 203,
  Application = 204,
};

inline constexpr std::uint8_t kSdesCname = 1;

struct ReportBlock {
  std::uint32_t ssrc = 0;  // the source reported on
  std::uint8_t fraction_lost = 0;
  std::int32_t cumulative_lost = 0;  // 24 bits on the wire, signed
  std::uint32_t extended_highest_sequence = 0;
  std::uint32_t jitter = 0;               // in RTP timestamp units
  std::uint32_t last_sr = 0;              // middle 32 bits of the NTP time of the last sender report
  std::uint32_t delay_since_last_sr = 0;  // in 1/65536 seconds
};

struct SenderReport {
  std::uint32_t ssrc = 0;
  std::uint64_t ntp_time = 0;       // seconds since 1900 in the high 32 bits, fraction in the low 32
  std::uint32_t rtp_timestamp = 0;  // the same instant on the stream's RTP clock
  std::uint32_t packet_count = 0;
  std::uint32_t octet_count = 0;
  std::vector<ReportBlock> blocks;
};

struct ReceiverReport {
  std::uint32_t ssrc = 0;
  std::vector<ReportBlock> blocks;
};

struct SdesItem {
  std::uint8_t type = 0;
  std::string_view text;
};

struct SdesChunk {
  std::uint32_t ssrc = 0;
  std::vector<SdesItem> items;
};

struct Goodbye {
  std::vector<std::uint32_t> ssrcs;
  std::string_view reason;
};

struct AppPacket {
  std::uint8_t subtype = 0;
  std::uint32_t ssrc = 0;
  std::string_view name;  // four characters
  std::span<const std::uint8_t> data;
};

// What a compound packet held, in order within each kind. Texts and spans point into the parsed bytes.
struct RtcpCompound {
  std::vector<SenderReport> sender_reports;
  std::vector<ReceiverReport> receiver_reports;
  std::vector<SdesChunk> descriptions;
  std::vector<Goodbye> goodbyes;
  std::vector<AppPacket> apps;
  std::size_t unknown = 0;  // packets of other types, skipped
  // Some of the bytes were not a valid RTCP packet (see ParseRtcpCompound); what was valid is kept.
  bool malformed = false;
};

// Parses a compound packet. Cameras break the rules of RFC 3550 section 6.1 that do not affect reading, so
// none of them is enforced: any packet type may come first, padding may close any packet, a report may
// carry words after its blocks, an SDES chunk may end without its terminator. A packet whose header is
// wrong (version other than 2) or whose length runs past the bytes ends the parse, as nothing after it can
// be located; a packet whose content does not fit its own length is dropped and the parse goes on.
RtcpCompound ParseRtcpCompound(std::span<const std::uint8_t> bytes);

// The packets of a compound one at a time, for a receiver that reads only some of them: the framing of
// ParseRtcpCompound, without reading a body or allocating.
class RtcpPacketWalker {
 public:
  struct Packet {
    std::uint8_t type = 0;
    unsigned count = 0;                  // the header's 5-bit count (report blocks, chunks, SSRCs, subtype)
    std::span<const std::uint8_t> body;  // after the 4-byte header, padding removed
  };

  explicit RtcpPacketWalker(std::span<const std::uint8_t> bytes);
  // The next packet, or nothing at the end of the bytes or where the rest cannot be located. A packet whose
  // padding is wrong is skipped.
  std::optional<Packet> Next();
  // Some of the bytes were not an RTCP packet.
  bool malformed() const { return malformed_; }

 private:
  std::span<const std::uint8_t> rest_;
  bool malformed_ = false;
};

// The sender information of a sender report's body with `count` report blocks, which must fit but are left
// unread (blocks stays empty, so nothing is allocated); nothing when the body is too short.
std::optional<SenderReport> ReadSenderInfo(unsigned count, std::span<const std::uint8_t> body);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_RTCP_PACKET_H_
