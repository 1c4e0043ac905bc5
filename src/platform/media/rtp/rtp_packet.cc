#include "platform/media/rtp/rtp_packet.h"

#include "platform/media/byte_reader.h"

namespace media {
namespace {

constexpr unsigned kRtpVersion = 2;
constexpr std::size_t kCsrcBytes = 4;
constexpr std::size_t kExtensionHeaderBytes = 4;
constexpr std::size_t kExtensionWordBytes = 4;

}  // namespace

std::optional<RtpPacket> ParseRtpPacket(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  const std::uint8_t first = reader.ReadU8();
  const std::uint8_t second = reader.ReadU8();
  RtpPacket packet;
  packet.sequence = reader.ReadU16BE();
  packet.timestamp = reader.ReadU32BE();
  packet.ssrc = reader.ReadU32BE();
  if (!reader.ok() || first >> 6 != kRtpVersion) return std::nullopt;
  const bool padded = (first & 0x20) != 0;
  const bool extended = (first & 0x10) != 0;
  packet.csrc_count = first & 0x0F;
  packet.marker = (second & 0x80) != 0;
  packet.payload_type = second & 0x7F;

  reader.Skip(packet.csrc_count * kCsrcBytes);
  if (extended) {
    const auto extension_start = reader.Rest();
    reader.Skip(2);  // defined by profile
    const std::size_t words = reader.ReadU16BE();
    reader.Skip(words * kExtensionWordBytes);
    if (reader.ok()) packet.extension = extension_start.first(kExtensionHeaderBytes + words * kExtensionWordBytes);
  }
  if (!reader.ok()) return std::nullopt;

  packet.payload = reader.Rest();
  if (padded) {
    // The last byte counts the padding, itself included (RFC 3550 section 5.1), so it is at least 1.
    const std::size_t padding = packet.payload.empty() ? 0 : packet.payload.back();
    if (padding == 0 || padding > packet.payload.size()) return std::nullopt;
    packet.payload = packet.payload.first(packet.payload.size() - padding);
  }
  return packet;
}

}  // namespace media
