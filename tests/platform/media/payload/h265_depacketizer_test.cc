/*
 * Runs the H.265 depacketizer over two tables of packets, one for streams without decoding order
 * numbers and one for streams with them. The fmtp parameter sprop-max-don-diff selects the layout,
 * so the same packet types are parsed differently in the two loops.
 */
#include <gtest/gtest.h>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

struct Case {
  const char* name;
  // For an FU the type in the FU header replaces the type bits of the first payload header byte,
  // and the other bits stay: 62 with 93 gives (62 & 81) | (13 << 1) = 26, while 63 gives 27
  // because its F bit or layer bit is kept.
  std::vector<Packet> packets;
  std::vector<Unit> units;
};

// Payload headers used below: 26 01 IDR_W_RADL, 02 01 TRAIL_R, 48 01 end of sequence, 40 01 VPS, 42 01 SPS, 60 01 AP,
// 62 01 FU, 64 01 PACI. FU header 93 is S with type 19 (IDR_W_RADL), 13 a middle fragment, 53 the end.
const Case kWithoutDonCases[] = {
    {"single NAL unit", {{"26 01 af 09", true}}, {{"26 01 af 09", true}}},
    {"single NAL unit, header only (end of sequence)", {{"48 01"}, {"02", true}}, {{"48 01", false}}},
    {"AP: the marker ends only the last unit",
     {{"60 01 00 03 40 01 0c 00 02 42 01", true}},
     {{"40 01 0c", false}, {"42 01", true}}},
    {"AP padded with zeros", {{"60 01 00 03 40 01 0c 00 00 00", true}}, {{"40 01 0c", true}}},
    {"AP cut short keeps the whole units", {{"60 01 00 03 40 01 0c 00 07 42", true}}, {{"40 01 0c", true}}},
    {"AP unit shorter than a NAL header ends it", {{"60 01 00 01 40 00 02 42 01", true}}, {}},
    {"FU in three fragments", {{"62 01 93 aa"}, {"62 01 13 bb"}, {"62 01 53 cc", true}}, {{"26 01 aa bb cc", true}}},
    {"FU keeps F, layer and temporal id", {{"63 02 93 aa"}, {"63 02 53 bb", true}}, {{"27 02 aa bb", true}}},
    {"FU with start and end bits is a whole NAL unit", {{"62 01 d3 aa", true}}, {{"26 01 aa", true}}},
    {"FU lost fragment drops the unit", {{"62 01 93 aa"}, {"62 01 53 cc", true, 0, true}}, {}},
    {"FU without its start is dropped", {{"62 01 13 aa"}, {"62 01 53 cc", true}}, {}},
    {"FU start while assembling drops the old unit",
     {{"62 01 93 aa"}, {"62 01 81 bb"}, {"62 01 41 cc", true}},
     {{"02 01 bb cc", true}}},
    {"PACI and reserved types are dropped", {{"64 01 00 00 26 01 aa", true}, {"7e 01 aa", true}}, {}},
};

// With sprop-max-don-diff > 0 a DONL precedes single units, the first unit of an AP and the first fragment;
// a DOND precedes each later AP unit.
const Case kWithDonCases[] = {
    {"single NAL unit after its DONL", {{"26 01 00 05 af 09", true}}, {{"26 01 af 09", true}}},
    {"end of sequence after its DONL", {{"48 01 00 05", true}}, {{"48 01", true}}},
    {"single NAL unit cut inside its DONL", {{"26 01 00", true}}, {}},
    {"AP with DONL and DOND",
     {{"60 01 00 07 00 03 40 01 0c 01 00 02 42 01", true}},
     {{"40 01 0c", false}, {"42 01", true}}},
    {"FU with DONL in its first fragment only",
     {{"62 01 93 00 07 aa"}, {"62 01 53 bb", true}},
     {{"26 01 aa bb", true}}},
};

TEST(H265Depacketizer, Cases) {
  for (const Case& c : kWithoutDonCases) {
    // No order numbers are present here, so the bytes after the payload header are NAL data, an
    // aggregate's first size or an FU header.
    const auto units = Depacketize({.codec = "H265", .fmtp = "sprop-max-don-diff=0"}, c.packets);
    EXPECT_EQ(Describe(units), Describe(c.units)) << c.name;
  }
  for (const Case& c : kWithDonCases) {
    // Any value above 0 turns the order fields on. They are removed from the output and units keep
    // their packet order: in the AP row 00 07 is the DONL, 00 03 the first size, and 01 the DOND
    // before the second size.
    const auto units = Depacketize({.codec = "H265", .fmtp = "sprop-max-don-diff=2"}, c.packets);
    EXPECT_EQ(Describe(units), Describe(c.units)) << c.name;
  }
}

}  // namespace
}  // namespace media::test
