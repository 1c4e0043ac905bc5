/*
 * Checks how MPEG4-GENERIC payloads are split into access units (AUs) under different fmtp
 * parameters. Each case gives its fmtp text and packets to a fresh depacketiser, and the units
 * drained at the end must match as text. The table covers several AUs in a packet, one AU over
 * several packets, losses, and sizes that contradict the data.
 */
#include <gtest/gtest.h>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

// The 13-bit size and 3-bit index add up to the 16-bit AU-header that the hex payloads below are
// built on.
constexpr char kHbr[] =
    "streamtype=5; profile-level-id=15; mode=AAC-hbr; sizelength=13; indexlength=3; "
    "indexdeltalength=3; config=1408";

// A payload opens with the length of its AU-headers in bits. In "00 20 00 10 00 18 aa bb cc dd
// ee", 00 20 announces 32 bits, so two headers; 0x10 >> 3 and 0x18 >> 3 give sizes 2 and 3, which
// split the five data bytes.
struct Case {
  const char* name;
  const char* fmtp;
  // The timestamp is 0 throughout, so only markers, AU sizes and losses decide where an AU ends.
  std::vector<Packet> packets;
  // Every listed unit expects end_of_access_unit, its default, even the first of two in one
  // packet. An empty list means that nothing may come out.
  std::vector<Unit> units;
};

// AAC-hbr AU-headers are 16 bits: AU-size << 3 (index 0), so 00 18 is an AU of 3 bytes, 00 28 one of 5.
const Case kCases[] = {
    {"one AU", kHbr, {{"00 10 00 18 aa bb cc", true}}, {{"aa bb cc"}}},
    {"two AUs in a packet", kHbr, {{"00 20 00 10 00 18 aa bb cc dd ee", true}}, {{"aa bb"}, {"cc dd ee"}}},
    {"AU over two packets", kHbr, {{"00 10 00 28 aa bb"}, {"00 10 00 28 cc dd ee", true}}, {{"aa bb cc dd ee"}}},
    {"AU over three packets",
     kHbr,
     {{"00 10 00 28 aa"}, {"00 10 00 28 bb cc"}, {"00 10 00 28 dd ee", true}},
     {{"aa bb cc dd ee"}}},
    {"lost fragment drops the AU",
     kHbr,
     {{"00 10 00 28 aa bb"}, {"00 10 00 28 cc dd ee", true, 0, true}, {"00 10 00 18 11 22 33", true}},
     {{"11 22 33"}}},
    {"after a loss, fragments wait for a marked packet",
     kHbr,
     {{"00 10 00 28 aa bb", false, 0, true}, {"00 10 00 28 cc dd ee", true}, {"00 10 00 18 11 22 33", true}},
     {{"11 22 33"}}},
    {"marked fragment short of the AU size", kHbr, {{"00 10 00 28 aa bb"}, {"00 10 00 28 cc", true}}, {}},
    {"fragments beyond the AU size", kHbr, {{"00 10 00 28 aa bb"}, {"00 10 00 28 cc dd ee ff", true}}, {}},
    {"fragment of another AU size", kHbr, {{"00 10 00 28 aa bb"}, {"00 10 00 30 cc dd ee", true}}, {}},
    {"data cut short keeps the whole AUs", kHbr, {{"00 20 00 10 00 18 aa bb cc", true}}, {{"aa bb"}}},
    {"AU-headers beyond the packet", kHbr, {{"00 40 00 18", true}}, {}},
    {"AU-header running into the padding", kHbr, {{"00 11 00 18 00 aa bb cc", true}}, {}},
    {"no AU-headers", kHbr, {{"00 00 aa bb", true}}, {}},
    {"AAC-lbr, 8-bit AU-headers",
     "mode=AAC-lbr; sizelength=6; indexlength=2; indexdeltalength=2",
     {{"00 10 04 08 aa bb cc", true}},
     {{"aa"}, {"bb cc"}}},
    {"the mode gives the lengths that the fmtp leaves out",
     "mode=aac-hbr",
     {{"00 10 00 18 aa bb cc", true}},
     {{"aa bb cc"}}},
    {"CTS-delta after the first AU-header",
     "sizelength=13; indexlength=3; indexdeltalength=3; ctsdeltalength=8",
     {{"00 2a 00 08 00 08 55 40 aa bb cc", true}},
     {{"aa"}, {"bb cc"}}},
    {"auxiliary section skipped",
     "sizelength=13; indexlength=3; indexdeltalength=3; auxiliarydatasizelength=8",
     {{"00 10 00 18 10 ab cd aa bb cc", true}},
     {{"aa bb cc"}}},
    {"auxiliary section beyond the packet",
     "sizelength=13; indexlength=3; indexdeltalength=3; auxiliarydatasizelength=8",
     {{"00 10 00 18 ff aa bb cc", true}},
     {}},
    {"without AU-headers the payload is one AU", "", {{"aa bb", true}}, {{"aa bb"}}},
    {"AU too large to assemble", "sizelength=32", {{"00 20 00 10 00 00 aa bb"}, {"00 20 00 10 00 00 cc", true}}, {}},
};

TEST(Mpeg4GenericDepacketizer, Cases) {
  for (const Case& c : kCases) {
    const auto units = Depacketize({.media = "audio", .codec = "MPEG4-GENERIC", .fmtp = c.fmtp}, c.packets);
    EXPECT_EQ(Describe(units), Describe(c.units)) << c.name;
  }
}

}  // namespace
}  // namespace media::test
