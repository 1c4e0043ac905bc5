/*
 * Parses single RTP packets from hex text and checks the header fields, the extension and the
 * payload left once CSRCs and padding are taken off. The table varies the first byte, which holds
 * the version and the flags, and the bytes after a fixed header shared by the cases. The last test
 * shortens a packet byte by byte and checks that an accepted result stays inside the bytes given.
 */
#include "platform/media/rtp/rtp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/payload/payload_test_util.h"

namespace media {
namespace {

using test::Hex;

// Copies the span into the container ToHex takes, so extension and payload can be compared as
// text.
std::string HexOf(std::span<const std::uint8_t> bytes) { return test::ToHex({bytes.begin(), bytes.end()}); }

// The second byte, 0xe0, is the marker bit 0x80 plus payload type 0x60, which is 96.
TEST(RtpPacket, ReadsTheFixedHeader) {
  const auto bytes = Hex("80 e0 12 34 89 ab cd ef de ad be ef 65 66");
  const auto packet = ParseRtpPacket(bytes);
  ASSERT_TRUE(packet);
  EXPECT_TRUE(packet->marker);
  EXPECT_EQ(packet->payload_type, 96);
  EXPECT_EQ(packet->sequence, 0x1234);
  EXPECT_EQ(packet->timestamp, 0x89abcdefu);
  EXPECT_EQ(packet->ssrc, 0xdeadbeefu);
  EXPECT_EQ(packet->csrc_count, 0);
  EXPECT_TRUE(packet->extension.empty());
  EXPECT_EQ(HexOf(packet->payload), "65 66");
}

// The fixed header of every case below: version 2, payload type 96, sequence 1, timestamp 2, SSRC 3.
constexpr const char* kFixed = "60 00 01 00 00 00 02 00 00 00 03 ";

// For a case that is not valid, the extension and payload columns are not compared.
struct Case {
  const char* name;
  std::string first_byte;  // V, P, X and CC
  std::string rest;        // after the fixed header
  bool valid;
  std::string extension;
  std::string payload;
};

// The last padding byte is a count that includes itself. In the combined case, 0xb1 is version 2
// with padding, extension and one CSRC: four bytes of CSRC are skipped, the extension takes its
// 4-byte header and one word, and from 41 42 00 02 the count 2 removes the last two bytes.
const Case kCases[] = {
    {"no payload", "80", "", true, "", ""},
    {"CSRCs are skipped", "82", "00 00 00 0a 00 00 00 0b 41 42", true, "", "41 42"},
    {"CSRC list beyond the packet", "83", "00 00 00 0a 00 00 00 0b", false, "", ""},
    {"extension kept from its header on", "90", "be de 00 01 11 22 33 44 41", true, "be de 00 01 11 22 33 44", "41"},
    {"empty extension", "90", "10 00 00 00 41", true, "10 00 00 00", "41"},
    {"extension header cut short", "90", "be de", false, "", ""},
    {"extension length beyond the packet", "90", "be de 00 02 11 22 33 44", false, "", ""},
    {"padding removed", "a0", "41 42 00 00 03", true, "", "41 42"},
    {"padding is the whole payload", "a0", "00 00 03", true, "", ""},
    {"padding count larger than the payload", "a0", "41 05", false, "", ""},
    {"padding count of zero", "a0", "41 00", false, "", ""},
    {"padding bit without a byte", "a0", "", false, "", ""},
    {"CSRC, extension and padding", "b1", "00 00 00 0a be de 00 01 11 22 33 44 41 42 00 02", true,
     "be de 00 01 11 22 33 44", "41 42"},
    {"padding may not eat the extension", "b0", "be de 00 00 41 06", false, "", ""},
    {"version 0", "00", "41", false, "", ""},
    {"version 1", "40", "41", false, "", ""},
    {"version 3", "c0", "41", false, "", ""},
};

TEST(RtpPacket, Cases) {
  for (const Case& c : kCases) {
    // The bytes stay in a named variable because the parsed packet's payload points into them.
    const auto bytes = Hex(c.first_byte + " " + kFixed + c.rest);
    const auto packet = ParseRtpPacket(bytes);
    ASSERT_EQ(packet.has_value(), c.valid) << c.name;
    // A packet correctly refused has no fields to check, and reading the empty optional would be
    // undefined.
    if (!packet) continue;
    EXPECT_EQ(packet->sequence, 1) << c.name;
    EXPECT_EQ(packet->ssrc, 3u) << c.name;
    EXPECT_EQ(HexOf(packet->extension), c.extension) << c.name;
    EXPECT_EQ(HexOf(packet->payload), c.payload) << c.name;
  }
}

TEST(RtpPacket, EveryTruncationIsRejectedOrShorter) {
  // Cut a valid packet anywhere: the parser never reads past the cut.
  const auto whole = Hex("b1 60 00 01 00 00 00 02 00 00 00 03 00 00 00 0a be de 00 01 11 22 33 44 41 42 00 02");
  // The loop stops short of the whole packet, so each pass has at least one byte missing.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
    const auto packet = ParseRtpPacket(cut);
    if (!packet) continue;
    // The payload is a view into the cut, so comparing end pointers shows whether it reaches
    // beyond.
    EXPECT_LE(packet->payload.data() + packet->payload.size(), cut.data() + cut.size()) << size;
  }
  // The fixed header is 12 bytes, so 11 is the longest input that cannot hold it.
  EXPECT_FALSE(ParseRtpPacket(std::span<const std::uint8_t>(whole).first(11)));
}

}  // namespace
}  // namespace media
