/*
 * Parses RTCP compounds written as hex text and checks both the fields read and the malformed
 * flag. ParseRtcpCompound gathers the packets into lists by kind, while RtcpPacketWalker steps
 * over the same bytes one packet at a time and leaves the reading of a body to ReadSenderInfo. The
 * packet constants are joined to form compounds, and the table reduces each result to a line of
 * counts through Summary. The last test cuts a compound at each length to pin down where an
 * incomplete one is noticed.
 */
#include "platform/media/rtp/rtcp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/payload/payload_test_util.h"

namespace media {
namespace {

using test::Hex;

// Packets of a camera with SSRC 3.
const std::string kSenderReport =  // one report block, on SSRC 9
    "81 c8 00 0c 00 00 00 03  e8 00 00 00 80 00 00 00  00 01 00 00  00 00 00 0a  00 00 03 e8 "
    "00 00 00 09 10 ff ff fe 00 01 00 05 00 00 00 20 12 34 56 78 00 01 00 00 ";
// The length field says 6, so the packet has 7 words: 4 bytes of header and 24 of SSRC and sender
// information. The constants end in a space so that they can be joined as hex text.
const std::string kBareSenderReport =
    "80 c8 00 06 00 00 00 03 e8 00 00 00 80 00 00 00 00 01 00 00 00 00 00 0a 00 00 03 e8 ";
const std::string kDescription = "81 ca 00 03 00 00 00 03 01 03 63 61 6d 00 00 00 ";  // CNAME "cam"
const std::string kGoodbye = "81 cb 00 03 00 00 00 03 04 62 79 65 21 00 00 00 ";      // reason "bye!"
const std::string kApp = "82 cc 00 03 00 00 00 03 54 45 53 54 01 02 03 04 ";          // subtype 2, "TEST"
const std::string kEmptyReceiverReport = "80 c9 00 01 00 00 00 05 ";
// The type byte is 0xcf, 207. It has a sound length field, so a reader can step over it and count
// it as unknown.
const std::string kExtendedReport = "80 cf 00 01 00 00 00 03 ";  // XR: a type this receiver does not read

// The four packets have different types, so each list must end up with exactly one entry. The size
// is asserted before the first element is read, because indexing an empty vector is undefined.
TEST(RtcpPacket, ReadsEveryKnownPacketOfACompound) {
  const auto bytes = Hex(kSenderReport + kDescription + kGoodbye + kApp);
  const RtcpCompound compound = ParseRtcpCompound(bytes);
  EXPECT_FALSE(compound.malformed);

  ASSERT_EQ(compound.sender_reports.size(), 1u);
  const SenderReport& report = compound.sender_reports[0];
  EXPECT_EQ(report.ssrc, 3u);
  // The 64-bit time is the two NTP words in order: whole seconds in the high half, the fraction in
  // the low half. 0x80000000 is half a second.
  EXPECT_EQ(report.ntp_time, 0xe800000080000000u);
  EXPECT_EQ(report.rtp_timestamp, 0x10000u);
  EXPECT_EQ(report.packet_count, 10u);
  EXPECT_EQ(report.octet_count, 1000u);
  ASSERT_EQ(report.blocks.size(), 1u);
  const ReportBlock& block = report.blocks[0];
  EXPECT_EQ(block.ssrc, 9u);
  EXPECT_EQ(block.fraction_lost, 0x10);
  EXPECT_EQ(block.cumulative_lost, -2);  // 24-bit two's complement
  EXPECT_EQ(block.extended_highest_sequence, 0x10005u);
  EXPECT_EQ(block.jitter, 0x20u);
  EXPECT_EQ(block.last_sr, 0x12345678u);
  EXPECT_EQ(block.delay_since_last_sr, 0x10000u);

  ASSERT_EQ(compound.descriptions.size(), 1u);
  EXPECT_EQ(compound.descriptions[0].ssrc, 3u);
  ASSERT_EQ(compound.descriptions[0].items.size(), 1u);
  EXPECT_EQ(compound.descriptions[0].items[0].type, kSdesCname);
  EXPECT_EQ(compound.descriptions[0].items[0].text, "cam");

  ASSERT_EQ(compound.goodbyes.size(), 1u);
  EXPECT_EQ(compound.goodbyes[0].ssrcs, std::vector<std::uint32_t>{3});
  EXPECT_EQ(compound.goodbyes[0].reason, "bye!");

  ASSERT_EQ(compound.apps.size(), 1u);
  EXPECT_EQ(compound.apps[0].subtype, 2);
  EXPECT_EQ(compound.apps[0].name, "TEST");
  EXPECT_EQ(test::ToHex({compound.apps[0].data.begin(), compound.apps[0].data.end()}), "01 02 03 04");
}

// The sender report is placed third, after a description and a padded receiver report, so it is
// found only if the walker steps over both correctly. The type list, 202, 201, 200, 203, shows the
// walk keeps the order of the bytes.
TEST(RtcpPacket, AReceiverReadsTheSenderInfoWhereItLies) {
  const auto bytes = Hex(kDescription + "a0 c9 00 02 00 00 00 05 00 00 00 04 " + kSenderReport + kGoodbye);
  RtcpPacketWalker walker(bytes);
  std::vector<std::uint8_t> types;
  std::optional<SenderReport> report;
  // Next gives nothing both at a proper end and when it cannot go on, so malformed has to be asked
  // after the loop to tell the two apart.
  while (const std::optional<RtcpPacketWalker::Packet> packet = walker.Next()) {
    types.push_back(packet->type);
    if (packet->type == static_cast<std::uint8_t>(RtcpType::SenderReport))
      report = ReadSenderInfo(packet->count, packet->body);
  }
  EXPECT_FALSE(walker.malformed());
  EXPECT_EQ(types, (std::vector<std::uint8_t>{202, 201, 200, 203}));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->ssrc, 3u);
  EXPECT_EQ(report->ntp_time, 0xe800000080000000u);
  EXPECT_EQ(report->rtp_timestamp, 0x10000u);
  EXPECT_EQ(report->octet_count, 1000u);
  // The header counts one report block, but ReadSenderInfo leaves the list empty. It does need the
  // counted blocks to fit in the body, as the calls below show.
  EXPECT_TRUE(report->blocks.empty());

  // A body too short for the sender's information, or for the blocks that its header counts, gives none.
  const auto info = Hex("00 00 00 03 e8 00 00 00 80 00 00 00 00 01 00 00 00 00 00 0a 00 00 03 e8");
  // The body is exactly the 24 bytes after the packet header, which is enough for a count of 0.
  // One byte less fails, and so does a count of 1, which needs another 24 bytes.
  EXPECT_TRUE(ReadSenderInfo(0, info));
  EXPECT_FALSE(ReadSenderInfo(0, std::span(info).first(info.size() - 1)));
  EXPECT_FALSE(ReadSenderInfo(1, info));
}

// What a compound held, in one line: sr rr sdes bye app unknown, then "!" when malformed.
std::string Summary(const RtcpCompound& c) {
  // The order of the counts must match the summary strings in the table, since they are compared
  // as plain text.
  return std::to_string(c.sender_reports.size()) + " " + std::to_string(c.receiver_reports.size()) + " " +
         std::to_string(c.descriptions.size()) + " " + std::to_string(c.goodbyes.size()) + " " +
         std::to_string(c.apps.size()) + " " + std::to_string(c.unknown) + (c.malformed ? " !" : "");
}

struct Case {
  const char* name;
  std::string bytes;
  const char* summary;  // sr rr sdes bye app unknown [!]
};

// A length field that can be followed lets the parser lose one packet and still read the
// description behind it, hence "0 0 1 0 0 0 !". A bad version or a length beyond the bytes leaves
// no known start for the next packet. In the RTP case, type 0x60 with length 1 is taken as an
// unknown packet of 8 bytes, and the four bytes left over begin with version 0, which ends the
// parse.
const Case kCases[] = {
    // Tolerated: none of these hides anything from the reader.
    {"nothing", "", "0 0 0 0 0 0"},
    {"sender report alone", kBareSenderReport, "1 0 0 0 0 0"},
    {"receiver report without blocks", kEmptyReceiverReport, "0 1 0 0 0 0"},
    {"description first", kDescription + kBareSenderReport, "1 0 1 0 0 0"},
    {"goodbye alone", kGoodbye, "0 0 0 1 0 0"},
    {"unknown type skipped", kExtendedReport + kBareSenderReport, "1 0 0 0 0 1"},
    {"words after the report blocks", "80 c9 00 02 00 00 00 05 ca fe ca fe", "0 1 0 0 0 0"},
    {"padding in a middle packet", "a0 c9 00 02 00 00 00 05 00 00 00 04 " + kDescription, "0 1 1 0 0 0"},
    {"chunk without its terminator", "81 ca 00 02 00 00 00 03 01 02 61 62", "0 0 1 0 0 0"},
    {"two chunks", "82 ca 00 04 00 00 00 03 01 01 61 00 00 00 00 04 01 01 62 00", "0 0 2 0 0 0"},
    {"goodbye without a reason", "81 cb 00 01 00 00 00 03", "0 0 0 1 0 0"},
    // Malformed: framing errors end the parse, content errors lose one packet.
    {"version 0", "00 c8 00 00", "0 0 0 0 0 0 !"},
    {"version 1 after a report", kBareSenderReport + "40 c9 00 01 00 00 00 05", "1 0 0 0 0 0 !"},
    {"zeros after the compound", kBareSenderReport + "00 00 00 00", "1 0 0 0 0 0 !"},
    {"length beyond the bytes", "80 c9 00 05 00 00 00 05", "0 0 0 0 0 0 !"},
    {"three stray bytes", kEmptyReceiverReport + "80 c9 00", "0 1 0 0 0 0 !"},
    {"report shorter than its blocks", "81 c9 00 01 00 00 00 05 " + kDescription, "0 0 1 0 0 0 !"},
    {"sender report without its sender info", "80 c8 00 01 00 00 00 03 " + kDescription, "0 0 1 0 0 0 !"},
    {"padding larger than the packet", "a0 c9 00 01 00 00 00 09 " + kDescription, "0 0 1 0 0 0 !"},
    {"padding count of zero", "a0 c9 00 01 00 00 00 00 " + kDescription, "0 0 1 0 0 0 !"},
    {"SDES item beyond its packet", "81 ca 00 02 00 00 00 03 01 09 61 62", "0 0 0 0 0 0 !"},
    {"SDES chunk missing", "81 ca 00 00", "0 0 0 0 0 0 !"},
    {"goodbye reason beyond its packet", "81 cb 00 02 00 00 00 03 09 61 62 63", "0 0 0 0 0 0 !"},
    {"goodbye SSRCs beyond its packet", "82 cb 00 01 00 00 00 03", "0 0 0 0 0 0 !"},
    {"app without its name", "80 cc 00 01 00 00 00 03", "0 0 0 0 0 0 !"},
    {"RTP on the RTCP channel", "80 60 00 01 00 00 00 02 00 00 00 03", "0 0 0 0 0 1 !"},
};

// Summary leaves out the field values, so the table checks which packets survive and not what is
// in them.
TEST(RtcpPacket, Cases) {
  for (const Case& c : kCases) {
    const auto bytes = Hex(c.bytes);
    EXPECT_EQ(Summary(ParseRtcpCompound(bytes)), c.summary) << c.name;
  }
}

// A cut that falls between packets leaves a shorter compound that is still well formed. A cut
// inside a packet must set malformed, whichever packet it hits.
TEST(RtcpPacket, EveryCutOfACompoundIsReadSafely) {
  const auto whole = Hex(kSenderReport + kDescription + kGoodbye + kApp);
  // Running sums of the packet sizes: 52 for the sender report, then 16 each for the description,
  // the goodbye and the app packet. They must be updated when one of those constants changes
  // length.
  const std::size_t boundaries[] = {0, 52, 68, 84, 100};
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    // Each cut gets a vector of its own, so reading past the cut leaves the vector's elements
    // instead of landing in the rest of the compound.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const RtcpCompound compound = ParseRtcpCompound(cut);
    const bool at_boundary = std::find(std::begin(boundaries), std::end(boundaries), size) != std::end(boundaries);
    EXPECT_EQ(compound.malformed, !at_boundary) << size;
  }
}

}  // namespace
}  // namespace media
