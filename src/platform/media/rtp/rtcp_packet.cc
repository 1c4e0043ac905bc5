/*
 * Parses RTCP compounds at two levels. RtcpPacketWalker splits the bytes into packets, checking
 * version, length and padding, and ParseRtcpCompound passes each body to the parser for its type.
 * Those parsers build their result aside and add it to the compound only when the whole body could
 * be read, so a bad packet adds no partial entry and the packets after it are still parsed.
 * ReadSenderInfo reads just the sender's fields from a single body.
 */
#include "platform/media/rtp/rtcp_packet.h"

#include <algorithm>

#include "platform/media/byte_reader.h"

namespace media {
namespace {

constexpr unsigned kRtcpVersion = 2;
constexpr std::size_t kWordBytes = 4;
// SSRC 4, fraction lost 1, cumulative lost 3, then four 32-bit fields.
constexpr std::size_t kReportBlockBytes = 24;

// Moves bit 23 into the sign bit and shifts back, which copies the sign down: 0xFFFFFF becomes -1
// and 0x800000 becomes -8388608.
std::int32_t SignExtend24(std::uint32_t value) { return static_cast<std::int32_t>(value << 8) >> 8; }

void ReadReportBlocks(ByteReader& body, unsigned count, std::vector<ReportBlock>& blocks) {
  // The count comes from the packet header and may promise more blocks than the body holds, so the
  // loop stops once a read has failed. The last block added may then be incomplete; callers test
  // ok() and discard the list.
  for (unsigned i = 0; i < count && body.ok(); ++i) {
    ReportBlock block;
    block.ssrc = body.ReadU32BE();
    block.fraction_lost = body.ReadU8();
    block.cumulative_lost = SignExtend24(body.ReadU24BE());
    block.extended_highest_sequence = body.ReadU32BE();
    block.jitter = body.ReadU32BE();
    block.last_sr = body.ReadU32BE();
    block.delay_since_last_sr = body.ReadU32BE();
    blocks.push_back(block);
  }
}

// Takes the reader by reference, so the caller carries on at the first report block, 24 bytes into
// the body.
SenderReport ReadSenderFields(ByteReader& body) {
  SenderReport report;
  report.ssrc = body.ReadU32BE();
  report.ntp_time = body.ReadU64BE();
  report.rtp_timestamp = body.ReadU32BE();
  report.packet_count = body.ReadU32BE();
  report.octet_count = body.ReadU32BE();
  return report;
}

bool ParseSenderReport(ByteReader body, unsigned count, RtcpCompound& compound) {
  SenderReport report = ReadSenderFields(body);
  ReadReportBlocks(body, count, report.blocks);
  // Bytes left over after the announced blocks are ignored.
  if (!body.ok()) return false;
  compound.sender_reports.push_back(std::move(report));
  return true;
}

bool ParseReceiverReport(ByteReader body, unsigned count, RtcpCompound& compound) {
  ReceiverReport report;
  report.ssrc = body.ReadU32BE();
  ReadReportBlocks(body, count, report.blocks);
  if (!body.ok()) return false;
  compound.receiver_reports.push_back(std::move(report));
  return true;
}

bool ParseSourceDescription(ByteReader body, unsigned count, RtcpCompound& compound) {
  // Collected aside, so a failure in a later chunk also drops the earlier ones of this packet.
  std::vector<SdesChunk> chunks;
  for (unsigned i = 0; i < count; ++i) {
    SdesChunk chunk;
    chunk.ssrc = body.ReadU32BE();
    // A chunk that runs to the end of the packet without its zero terminator is taken as it is.
    while (body.ok() && body.Remaining() > 0) {
      const std::uint8_t type = body.ReadU8();
      // The terminator is a lone zero byte with no length after it.
      if (type == 0) break;
      const std::uint8_t length = body.ReadU8();
      const std::string_view text = body.ReadText(length);
      if (body.ok()) chunk.items.push_back({type, text});
    }
    if (!body.ok()) return false;
    // Chunks start on 32-bit boundaries; the packet body starts on one too.
    const std::size_t padding = (kWordBytes - body.Consumed() % kWordBytes) % kWordBytes;
    // The last chunk may end short of the boundary, so no more is skipped than is left.
    body.Skip(std::min(padding, body.Remaining()));
    chunks.push_back(std::move(chunk));
  }
  compound.descriptions.insert(compound.descriptions.end(), std::make_move_iterator(chunks.begin()),
                               std::make_move_iterator(chunks.end()));
  return true;
}

bool ParseGoodbye(ByteReader body, unsigned count, RtcpCompound& compound) {
  Goodbye goodbye;
  for (unsigned i = 0; i < count && body.ok(); ++i) goodbye.ssrcs.push_back(body.ReadU32BE());
  // The reason is optional: a body that ends after the SSRCs is complete and leaves it empty.
  if (body.ok() && body.Remaining() > 0) {
    const std::uint8_t length = body.ReadU8();
    goodbye.reason = body.ReadText(length);
  }
  if (!body.ok()) return false;
  compound.goodbyes.push_back(std::move(goodbye));
  return true;
}

bool ParseApp(ByteReader body, unsigned subtype, RtcpCompound& compound) {
  AppPacket app;
  // In this packet type the header's five count bits carry the subtype.
  app.subtype = static_cast<std::uint8_t>(subtype);
  app.ssrc = body.ReadU32BE();
  app.name = body.ReadText(4);
  app.data = body.Rest();
  if (!body.ok()) return false;
  compound.apps.push_back(app);
  return true;
}

// One packet's body, padding removed; false when the content does not fit.
bool ParseOne(std::uint8_t type, unsigned count, std::span<const std::uint8_t> body, RtcpCompound& compound) {
  const ByteReader reader(body);
  switch (static_cast<RtcpType>(type)) {
    case RtcpType::SenderReport: return ParseSenderReport(reader, count, compound);
    case RtcpType::ReceiverReport: return ParseReceiverReport(reader, count, compound);
    case RtcpType::SourceDescription: return ParseSourceDescription(reader, count, compound);
    case RtcpType::Goodbye: return ParseGoodbye(reader, count, compound);
    case RtcpType::Application: return ParseApp(reader, count, compound);
  }
  // Reached when no case matches. An unknown type is counted but is not an error, so the compound
  // is not marked malformed by it.
  ++compound.unknown;
  return true;
}

}  // namespace

RtcpPacketWalker::RtcpPacketWalker(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

std::optional<RtcpPacketWalker::Packet> RtcpPacketWalker::Next() {
  while (!rest_.empty()) {
    ByteReader reader(rest_);
    const std::uint8_t first = reader.ReadU8();
    const std::uint8_t type = reader.ReadU8();
    // Counts the words after the 4-byte header: 6 means a 24-byte body.
    const std::size_t words = reader.ReadU16BE();
    auto body = reader.ReadBytes(words * kWordBytes);
    // Without a believable header and length there is no telling where the next packet starts, so
    // the walk ends. Emptying rest_ makes later calls return nothing as well.
    if (!reader.ok() || first >> 6 != kRtcpVersion) {
      malformed_ = true;
      rest_ = {};
      return std::nullopt;
    }
    // Moved on before the padding is checked, so that the continue below goes to the next packet
    // instead of reading this one again.
    rest_ = reader.Rest();
    if ((first & 0x20) != 0) {
      // The last byte counts the padding, itself included (RFC 3550 section 6.4.1).
      const std::size_t padding = body.empty() ? 0 : body.back();
      if (padding == 0 || padding > body.size()) {
        malformed_ = true;
        continue;
      }
      // A 28-byte body whose last byte is 4 keeps its first 24 bytes.
      body = body.first(body.size() - padding);
    }
    return Packet{type, first & 0x1Fu, body};
  }
  return std::nullopt;
}

std::optional<SenderReport> ReadSenderInfo(unsigned count, std::span<const std::uint8_t> body) {
  ByteReader reader(body);
  const SenderReport report = ReadSenderFields(reader);
  // Steps over the announced report blocks without decoding them, only to check that the body is
  // long enough. The blocks of the returned report stay empty.
  reader.Skip(count * kReportBlockBytes);
  if (!reader.ok()) return std::nullopt;
  return report;
}

RtcpCompound ParseRtcpCompound(std::span<const std::uint8_t> bytes) {
  RtcpCompound compound;
  RtcpPacketWalker walker(bytes);
  while (const std::optional<RtcpPacketWalker::Packet> packet = walker.Next()) {
    if (!ParseOne(packet->type, packet->count, packet->body, compound)) compound.malformed = true;
  }
  // Read after the loop, since the walker can still find a fault in its last step.
  compound.malformed |= walker.malformed();
  return compound;
}

}  // namespace media
