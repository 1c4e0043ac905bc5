/*
 * Runs tables of RTP packets through depacketisers for MPEG-4 video and ONVIF metadata and
 * compares the units that come out with the expected ones. Depacketize builds a fresh depacketiser
 * per case, so no loss or half-built unit carries over. The last test drives a depacketiser by
 * hand, because it has to look at the state between packets.
 */
#include <gtest/gtest.h>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

struct Case {
  const char* name;
  std::vector<Packet> packets;
  std::vector<Unit> units;
};

// A unit ends at the marker or when the timestamp changes. After a loss, packets are discarded
// until one of those boundaries: "cc" and "dd" at timestamp 2 go, and timestamp 3 starts clean.
const Case kMpeg4VisualCases[] = {
    {"VOP in two packets", {{"00 00 01 b6 10", false, 1}, {"aa bb", true, 1}}, {{"00 00 01 b6 10 aa bb"}}},
    {"a new timestamp ends an unmarked VOP",
     {{"00 00 01 b6 10", false, 1}, {"00 00 01 b6 50", true, 2}},
     {{"00 00 01 b6 10"}, {"00 00 01 b6 50"}}},
    {"a lost packet drops the VOP and the rest of it",
     {{"00 00 01 b6 10", false, 1}, {"cc", false, 1, true}, {"dd", true, 1}, {"00 00 01 b6 50", true, 2}},
     {{"00 00 01 b6 50"}}},
    {"after a loss a new timestamp may still be the middle of a VOP",
     {{"00 00 01 b6 10", true, 1}, {"cc", false, 2, true}, {"dd", true, 2}, {"00 00 01 b6 50", true, 3}},
     {{"00 00 01 b6 10"}, {"00 00 01 b6 50"}}},
    {"after a loss the next timestamp change is a boundary",
     {{"cc", false, 2, true}, {"00 00 01 b6 50", false, 3}, {"ee", true, 3}},
     {{"00 00 01 b6 50 ee"}}},
};

// Here a timestamp change is no boundary: the parts stamped 5 and 6 join into one document.
const Case kMetadataCases[] = {
    {"document in three packets",
     {{"3c 61", false, 5}, {"3e", false, 5}, {"3c 2f 61 3e", true, 5}},
     {{"3c 61 3e 3c 2f 61 3e"}}},
    {"only the marker ends a document", {{"3c 61 3e", false, 5}, {"3c 2f 61 3e", true, 6}}, {{"3c 61 3e 3c 2f 61 3e"}}},
    {"a lost packet drops the document",
     {{"3c 61", false, 5}, {"3c 2f 61 3e", true, 5, true}, {"3c 62 2f 3e", true, 6}},
     {{"3c 62 2f 3e"}}},
};

TEST(MarkerFramedDepacketizer, Cases) {
  for (const Case& c : kMpeg4VisualCases) {
    EXPECT_EQ(Describe(Depacketize({.media = "video", .codec = "MP4V-ES"}, c.packets)), Describe(c.units)) << c.name;
  }
  for (const Case& c : kMetadataCases) {
    const auto units = Depacketize({.media = "application", .codec = "VND.ONVIF.METADATA"}, c.packets);
    EXPECT_EQ(Describe(units), Describe(c.units)) << c.name;
  }
}

TEST(MarkerFramedDepacketizer, FrameEndedByANewTimestampKeepsItsOwnTimestampAndExtension) {
  const auto units = Depacketize({.codec = "MP4V-ES"},
                                 {{"00 00 01 b6 10", false, 1, false, "be de 00 00"}, {"00 00 01 b6 50", true, 2}});
  // ASSERT stops the test here if the count is wrong, since the indexing below would run past the
  // end.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].rtp_timestamp, 1u);
  EXPECT_EQ(ToHex(units[0].extension), "be de 00 00");
  EXPECT_EQ(units[1].rtp_timestamp, 2u);
}

TEST(MarkerFramedDepacketizer, EndlessDocumentIsDroppedAndTheNextOneComesThrough) {
  const auto depacketizer = CreateDepacketizer({.media = "application", .codec = "VND.ONVIF.METADATA"});
  const std::vector<std::uint8_t> chunk(60000, 'x');
  for (int i = 0; i < 20; ++i) Feed(*depacketizer, chunk, false, 1);  // 1.2 MB, never marked
  // The marker ends the oversized document, now 21 chunks or 1,260,000 bytes, yet no unit may
  // appear.
  Feed(*depacketizer, chunk, true, 1);
  EXPECT_FALSE(depacketizer->HasUnit());
  Feed(*depacketizer, Hex("3c 61 2f 3e"), true, 2);
  const auto units = Drain(*depacketizer);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(ToHex(units[0].data), "3c 61 2f 3e");
}

}  // namespace
}  // namespace media::test
