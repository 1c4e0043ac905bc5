/*
 * Drives the H.264 depacketizer with hex packets and compares the NAL units that come out, along
 * with their end-of-access-unit flag. A table covers single NAL units, STAP-A aggregates and FU-A
 * fragments, including lost, reordered and truncated input. Separate tests look at header
 * extensions, the size limit of a fragmented unit and the refused interleaved mode.
 */
#include <gtest/gtest.h>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

struct Case {
  const char* name;
  // Written as payload in hex, marker, timestamp, loss before this packet, and header extension;
  // what is left out takes its default.
  std::vector<Packet> packets;
  // Expected bytes and whether the unit ends its access unit. For FU-A the first byte is rebuilt
  // from the top three bits of the indicator and the low five of the FU header: 7c and 85 give 60
  // | 05 = 65.
  std::vector<Unit> units;
};

// NAL headers used below: 65 IDR slice, 41 non-IDR slice, 67 SPS, 68 PPS. FU indicator 7c (NRI 3, type 28).
const Case kH264Cases[] = {
    {"single NAL unit, marked", {{"65 88 84 21", true}}, {{"65 88 84 21", true}}},
    {"single NAL unit, unmarked", {{"41 9a 02"}}, {{"41 9a 02", false}}},
    {"STAP-A: the marker ends only the last unit",
     {{"18 00 02 67 42 00 03 68 ce 38", true}},
     {{"67 42", false}, {"68 ce 38", true}}},
    {"STAP-A padded with zeros", {{"18 00 02 67 42 00 00 00 00", true}}, {{"67 42", true}}},
    {"STAP-A padded with one odd byte", {{"18 00 02 67 42 00", true}}, {{"67 42", true}}},
    {"STAP-A cut short keeps the whole units", {{"18 00 02 67 42 00 09 68 ce", true}}, {{"67 42", true}}},
    {"FU-A in three fragments",
     {{"7c 85 aa", false, 9}, {"7c 05 bb", false, 9}, {"7c 45 cc", true, 9}},
     {{"65 aa bb cc", true}}},
    {"FU-A keeps NRI of the indicator", {{"5c 81 aa"}, {"5c 41 bb", true}}, {{"41 aa bb", true}}},
    {"FU-A with start and end bits is a whole NAL unit", {{"7c c5 aa bb", true}}, {{"65 aa bb", true}}},
    {"FU-A end without marker", {{"7c 85 aa"}, {"7c 45 bb"}}, {{"65 aa bb", false}}},
    {"FU-A lost middle fragment drops the unit",
     {{"7c 85 aa"}, {"7c 45 cc", true, 0, true}, {"41 01", true}},
     {{"41 01", true}}},
    {"FU-A without its start is dropped", {{"7c 05 bb"}, {"7c 45 cc", true}}, {}},
    {"FU-A start while assembling drops the old unit",
     {{"7c 85 aa"}, {"7c 81 bb"}, {"7c 41 cc", true}},
     {{"61 bb cc", true}}},
    {"FU-A interrupted by another packet is dropped",
     {{"7c 85 aa"}, {"41 01"}, {"7c 45 cc", true}},
     {{"41 01", false}}},
    {"FU-A fragments with another timestamp are dropped", {{"7c 85 aa", false, 1}, {"7c 45 cc", true, 2}}, {}},
    {"FU-A header only", {{"7c", true}, {"7c c5", true}}, {{"65", true}}},
    {"interleaved and reserved types are dropped",
     {{"00 01", true}, {"19 00 00 00 02 41 01", true}, {"1a 01", true}, {"1d 85 01", true}, {"1e 01", true}},
     {}},
    {"empty payload", {{"", true}}, {}},
};

TEST(H264Depacketizer, Cases) {
  for (const Case& c : kH264Cases) {
    // Each row gets a new depacketizer, so a half-built unit cannot leak into the next row.
    const auto units = Depacketize({.codec = "H264", .fmtp = "packetization-mode=1"}, c.packets);
    EXPECT_EQ(Describe(units), Describe(c.units)) << c.name;
  }
}

TEST(H264Depacketizer, FragmentedUnitCarriesTheFirstExtensionOfItsFragments) {
  // The first unit has an extension on both fragments and keeps the earlier one; the second has
  // one only on its end fragment and still gets it; the third has none.
  const auto units = Depacketize({.codec = "H264"}, {{"7c 85 aa", false, 3000, false, "be de 00 01 10 aa 00 00"},
                                                     {"7c 45 bb", true, 3000, false, "be de 00 01 10 bb 00 00"},
                                                     {"7c 85 cc", false, 6000},
                                                     {"7c 45 dd", true, 6000, false, "be de 00 01 10 dd 00 00"},
                                                     {"7c 85 ee", false, 9000},
                                                     {"7c 45 ff", true, 9000}});
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].rtp_timestamp, 3000u);
  EXPECT_EQ(ToHex(units[0].extension), "be de 00 01 10 aa 00 00");
  EXPECT_EQ(ToHex(units[1].extension), "be de 00 01 10 dd 00 00");
  EXPECT_EQ(ToHex(units[2].extension), "");
}

TEST(H264Depacketizer, EndlessFragmentedUnitIsDroppedAndTheNextOneComesThrough) {
  const auto depacketizer = CreateDepacketizer({.codec = "H264"});
  std::vector<std::uint8_t> fragment(60000, 0x11);
  fragment[0] = 0x7c;
  // 85 is the start bit with type 5; below, 05 is a middle fragment and 45 the end.
  fragment[1] = 0x85;
  Feed(*depacketizer, fragment, false, 1);
  fragment[1] = 0x05;
  for (int i = 0; i < 80; ++i) Feed(*depacketizer, fragment, false, 1);  // 4.8 MB: more than a unit may hold
  fragment[1] = 0x45;
  Feed(*depacketizer, fragment, true, 1);
  // Even a proper end fragment with the marker must not release the oversized unit, whose
  // beginning has been given up.
  EXPECT_FALSE(depacketizer->HasUnit());

  // A new start fragment is enough to recover on the same depacketizer.
  Feed(*depacketizer, Hex("7c 85 aa"), false, 2);
  Feed(*depacketizer, Hex("7c 45 bb"), true, 2);
  const auto units = Drain(*depacketizer);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(ToHex(units[0].data), "65 aa bb");
}

TEST(H264Depacketizer, InterleavedModeIsNotSupported) {
  EXPECT_EQ(CreateDepacketizer({.codec = "H264", .fmtp = "packetization-mode=2"}), nullptr);
}

}  // namespace
}  // namespace media::test
