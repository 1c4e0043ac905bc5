/*
 * Covers what the depacketizers share: which formats the factory accepts, how the unit queue
 * behaves when nobody drains it, and how sample-based audio passes through. Packets are fed in,
 * the finished units are drained, and their bytes, timestamps and flags are compared.
 */
#include "platform/media/payload/depacketizer.h"

#include <gtest/gtest.h>

#include "platform/media/payload/payload_test_util.h"

namespace media::test {
namespace {

TEST(CreateDepacketizer, ChoosesByEncodingNameAndMediaType) {
  struct Case {
    PayloadFormat format;
    bool supported;
  };
  // Codec names match in either letter case. The last three rows fail on the fmtp alone, since the
  // same codecs are accepted above with other parameters: a size length of 33 and one that is not
  // a number are both refused.
  const Case cases[] = {
      {{.media = "video", .codec = "H264"}, true},
      {{.media = "video", .codec = "h264"}, true},
      {{.media = "video", .codec = "H265"}, true},
      {{.media = "video", .codec = "JPEG"}, true},
      {{.media = "video", .codec = "MP4V-ES"}, true},
      {{.media = "audio", .codec = "MPEG4-GENERIC", .fmtp = "mode=AAC-hbr"}, true},
      {{.media = "audio", .codec = "PCMU"}, true},
      {{.media = "audio", .codec = "PCMA"}, true},
      {{.media = "audio", .codec = "L16"}, true},
      {{.media = "audio", .codec = "G726-32"}, true},
      {{.media = "application", .codec = "VND.ONVIF.METADATA"}, true},
      {{.media = "text", .codec = "X-EVENTS"}, true},
      {{.media = "metadata", .codec = "METADATA"}, true},
      {{.media = "video", .codec = "VP8"}, false},
      {{.media = "audio", .codec = "OPUS"}, false},
      {{.media = "video", .codec = "H264", .fmtp = "packetization-mode=2"}, false},
      {{.media = "audio", .codec = "MPEG4-GENERIC", .fmtp = "sizelength=33"}, false},
      {{.media = "audio", .codec = "MPEG4-GENERIC", .fmtp = "sizelength=big"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDepacketizer(c.format) != nullptr, c.supported)
        << c.format.media << " " << c.format.codec << " " << c.format.fmtp;
  }
}

TEST(Depacketizer, QueueKeepsTheNewestUnits) {
  const auto depacketizer = CreateDepacketizer({.codec = "PCMU"});
  const std::size_t fed = Depacketizer::kMaxQueuedUnits + 6;
  // Each payload is its own index, so the surviving bytes tell which units were dropped.
  for (std::size_t i = 0; i < fed; ++i) Feed(*depacketizer, {static_cast<std::uint8_t>(i)}, false, 0);
  const auto units = Drain(*depacketizer);
  ASSERT_EQ(units.size(), Depacketizer::kMaxQueuedUnits);
  // Six units more than the queue holds were fed, so units 0 to 5 are gone and 6 is the oldest
  // left.
  EXPECT_EQ(units.front().data[0], 6);
  EXPECT_EQ(units.back().data[0], fed - 1);
}

// Sample blocks pass unchanged (L16 stays big-endian, G.726 code words stay packed as sent), one unit each.
TEST(SampleBlockDepacketizer, HandsEachPayloadOutUnchanged) {
  for (const char* codec : {"PCMU", "PCMA", "L16", "G726-32"}) {
    const auto units =
        Depacketize({.media = "audio", .codec = codec, .clock_rate = 8000},
                    {{"d5 55 12 34", true, 160, false, "be de 00 00"}, {""}, {"ff fe", false, 320, true}});
    // Three packets give two units because the empty payload produces none.
    ASSERT_EQ(units.size(), 2u) << codec;
    EXPECT_EQ(ToHex(units[0].data), "d5 55 12 34") << codec;
    EXPECT_EQ(units[0].rtp_timestamp, 160u);
    EXPECT_EQ(ToHex(units[0].extension), "be de 00 00");
    EXPECT_EQ(ToHex(units[1].data), "ff fe") << codec;
    // The last packet has no marker and follows a loss, yet its unit is delivered and ends an
    // access unit: every sample block is complete by itself.
    EXPECT_TRUE(units[1].end_of_access_unit);
  }
}

}  // namespace
}  // namespace media::test
