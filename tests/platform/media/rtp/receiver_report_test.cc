/*
 * Builds RTCP receiver reports with a CNAME description behind them and checks the exact bytes. It
 * then reads reports back through ParseRtcpCompound, so builder and parser must agree on the
 * layout.
 */
#include "platform/media/rtp/receiver_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/payload/payload_test_util.h"

namespace media {
namespace {

TEST(ReceiverReport, WritesAReportAndACname) {
  ReportBlock block;
  block.ssrc = 3;
  block.fraction_lost = 0x20;
  block.cumulative_lost = -1;
  block.extended_highest_sequence = 0x10005;
  block.jitter = 7;
  block.last_sr = 0xaabbccdd;
  block.delay_since_last_sr = 0x10000;
  // Each length field counts 32-bit words less one: the 32-byte report has 7, the 16-byte
  // description 3. The text "ab" ends on a word boundary, so its terminator takes a whole word of
  // zeros.
  EXPECT_EQ(test::ToHex(BuildReceiverReport(0x11223344, "ab", block)),
            "81 c9 00 07 11 22 33 44 00 00 00 03 20 ff ff ff 00 01 00 05 00 00 00 07 aa bb cc dd 00 01 00 00 "
            "81 ca 00 03 11 22 33 44 01 02 61 62 00 00 00 00");
}

TEST(ReceiverReport, WithoutABlockTheReportIsEmpty) {
  EXPECT_EQ(test::ToHex(BuildReceiverReport(5, "", std::nullopt)),
            "80 c9 00 01 00 00 00 05 81 ca 00 02 00 00 00 05 01 00 00 00");
}

TEST(ReceiverReport, WrittenIntoABufferItReplacesWhatTheBufferHeld) {
  ReportBlock block;
  block.ssrc = 9;
  std::vector<std::uint8_t> bytes;
  // The long CNAME makes the first result larger than the second, so leftover bytes would show in
  // the comparison.
  BuildReceiverReport(1, std::string(200, 'c'), block, bytes);
  BuildReceiverReport(5, "", std::nullopt, bytes);
  EXPECT_EQ(bytes, BuildReceiverReport(5, "", std::nullopt));
}

TEST(ReceiverReport, ReadsBackForEveryCnameLength) {
  ReportBlock block;
  block.ssrc = 9;
  block.cumulative_lost = 0x7fffff;
  // An SDES item has a one-byte length, so the lengths run past 255 to cover the cut, and through
  // each remainder modulo 4 to cover the padding.
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::string cname(length, 'c');
    const auto bytes = BuildReceiverReport(0x01020304, cname, block);
    EXPECT_EQ(bytes.size() % 4, 0u) << length;
    const RtcpCompound compound = ParseRtcpCompound(bytes);
    EXPECT_FALSE(compound.malformed) << length;
    ASSERT_EQ(compound.receiver_reports.size(), 1u) << length;
    EXPECT_EQ(compound.receiver_reports[0].ssrc, 0x01020304u);
    ASSERT_EQ(compound.receiver_reports[0].blocks.size(), 1u);
    EXPECT_EQ(compound.receiver_reports[0].blocks[0].cumulative_lost, 0x7fffff);
    ASSERT_EQ(compound.descriptions.size(), 1u) << length;
    ASSERT_EQ(compound.descriptions[0].items.size(), 1u) << length;
    EXPECT_EQ(compound.descriptions[0].items[0].text, cname.substr(0, 255)) << length;
  }
}

}  // namespace
}  // namespace media
