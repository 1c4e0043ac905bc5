/*
 * Pushes H.265 NAL units one by one into the packet handler and checks the pictures that come back
 * in Annex B form. A picture is complete only when the first slice of the next one arrives, so a
 * test feeds an IDR slice, gets nothing, then feeds a P slice to receive the IDR picture.
 * Parameter sets, fed as units or given as Base64 text, turn up in front of a key frame. The
 * fixture keeps one handler and its buffers for a whole test; two tests build a fresh pair for
 * each case instead.
 */
#include "rtsp/handlers/h265_packet_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/rtsp/base64.h"
#include "rtsp/handlers/nal_units.h"

namespace corvane::video_test {
namespace {

using namespace h265;
using ipcam::H265PacketHandler;

// A two-byte NAL header with the type in bits 1 to 6 of its first byte, then payload type 5, size
// 1, the payload byte 0xAA and the closing stop bit.
const Bytes kSei = {kPrefixSei << 1, 1, 5, 1, 0xAA, 0x80};

Bytes IdrSlice(std::uint8_t seed = 1) { return Slice(kIdrWRadl, true, kI, 16, seed); }
Bytes PSlice(std::uint8_t seed = 2) { return Slice(kTrailR, true, kP, 16, seed); }

class H265PacketHandlerTest : public ::testing::Test {
 protected:
  std::optional<Bytes> Feed(const Bytes& unit, std::uint64_t time = 0) { return bench.Feed(handler, unit, time); }
  void SendParameterSets() {
    Feed(kVpsUnit);
    Feed(kSpsUnit);
    Feed(kPpsUnit);
  }
  // The parameter sets in front of the next key frame.
  Bytes KeyFrameLead() {
    const Bytes idr = IdrSlice(7);
    // From the second call on, this slice also ends the P picture left over from the call before;
    // whatever comes out here is not the wanted frame and is dropped.
    Feed(idr);
    const std::optional<Bytes> frame = Feed(PSlice(8));
    if (!frame) return {};
    const Bytes slice = AnnexB({idr});
    // The frame is the lead plus the IDR slice, so cutting the slice's Annex B length, start code
    // included, off the end leaves the lead, which may be empty.
    return Bytes(frame->begin(), frame->end() - static_cast<std::ptrdiff_t>(slice.size()));
  }

  // Must stay declared before the handler: members are built in this order and destroyed in
  // reverse, so the buffers the handler points to exist for its whole life.
  HandlerBench bench;
  H265PacketHandler handler{&bench.video, &bench.user_data};
};

TEST_F(H265PacketHandlerTest, AKeyFrameIsLedByTheParameterSets) {
  SendParameterSets();
  const Bytes idr = IdrSlice();
  EXPECT_EQ(Feed(idr, 2000), std::nullopt);
  const std::optional<Bytes> frame = Feed(PSlice(), 2040);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, AnnexB({kVpsUnit, kSpsUnit, kPpsUnit, idr}));
  EXPECT_EQ(handler.GetFrameType(), 1);
  // The time is the one fed with the IDR slice, not the 2040 of the P slice that released it.
  EXPECT_EQ(handler.GetPresentationTime(), 2000u);
  EXPECT_TRUE(handler.key_frame_seen());
  EXPECT_EQ(handler.GetCodecId(), 8u);
  EXPECT_EQ(handler.width(), 320);
  EXPECT_EQ(handler.height(), 240);
  EXPECT_EQ(handler.frame_rate(), 25);
}

TEST_F(H265PacketHandlerTest, FurtherSliceSegmentsJoinThePictureAndKeepItsSliceType) {
  SendParameterSets();
  const Bytes first = IdrSlice(1);
  // Slice type 0 counts as B (frame type 3), so the key-frame type expected at the end shows that
  // the later segments do not override the first.
  const Bytes second = Slice(kIdrWRadl, false, 0, 16, 2);
  const Bytes third = Slice(kIdrWRadl, false, 0, 16, 3);
  Feed(first);
  EXPECT_EQ(Feed(second), std::nullopt);
  EXPECT_EQ(Feed(third), std::nullopt);
  const std::optional<Bytes> frame = Feed(PSlice());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, AnnexB({kVpsUnit, kSpsUnit, kPpsUnit, first, second, third}));
  EXPECT_EQ(handler.GetFrameType(), 1);
}

TEST_F(H265PacketHandlerTest, OnceBPicturesAppearFramesLeaveOneLate) {
  for (const DelayCase& c : DelayCases()) {
    SCOPED_TRACE(c.name);
    HandlerBench bench;
    H265PacketHandler handler(&bench.video, &bench.user_data);
    bench.Feed(handler, kPpsUnit);  // slice headers are read once a PPS is held
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      const std::uint8_t type = c.pictures[i].frame_type;
      const Bytes slice = Slice(kTrailR, true, type == 1 ? kI : type == 2 ? kP : kB, 8, static_cast<std::uint8_t>(i));
      const std::uint32_t length = bench.Push(handler, slice, c.pictures[i].time);
      SCOPED_TRACE(i);
      // Both sides must agree before the entry is read: a zero length goes with an empty entry and
      // is skipped, so the dereferences below find a value.
      ASSERT_EQ(length != 0, c.leaving[i].has_value());
      if (length == 0) continue;
      EXPECT_EQ(handler.GetFrameType(), c.leaving[i]->frame_type);
      EXPECT_EQ(handler.GetPresentationTime(), c.leaving[i]->time);
    }
  }
}

TEST_F(H265PacketHandlerTest, AnSpsIsStoredByItsIdAndReadOncePerId) {
  SendParameterSets();
  // Same id 0 as the stored set but other contents, so the table must replace its entry rather
  // than grow.
  const Bytes changed = Sps(0, 640, 480, 50, 1);
  EXPECT_EQ(Feed(kSpsUnit), std::nullopt);
  ASSERT_EQ(handler.sps_table().size(), 1u);
  EXPECT_EQ(handler.sps_table()[0], kSpsUnit);

  Feed(changed);
  ASSERT_EQ(handler.sps_table().size(), 1u);
  EXPECT_EQ(handler.sps_table()[0], changed);  // the new bytes lead key frames
  EXPECT_EQ(handler.width(), 320);             // but the id was read before
  EXPECT_EQ(handler.frame_rate(), 25);
  EXPECT_EQ(KeyFrameLead(), AnnexB({kVpsUnit, changed, kPpsUnit}));
}

TEST_F(H265PacketHandlerTest, AnSpsOfIdOneLeavesAnEmptyEntryBeforeIt) {
  const Bytes sps1 = Sps(1, 640, 480);
  Feed(kVpsUnit);
  Feed(sps1);
  Feed(kPpsUnit);
  ASSERT_EQ(handler.sps_table().size(), 2u);
  EXPECT_TRUE(handler.sps_table()[0].empty());
  EXPECT_EQ(handler.width(), 0);  // the parser's record at index 0 is a default one
  EXPECT_EQ(KeyFrameLead(), AnnexB({kVpsUnit, sps1, kPpsUnit}));
}

TEST_F(H265PacketHandlerTest, ANewerPpsReplacesTheOneOfItsId) {
  const Bytes a = Pps(0, 0);
  const Bytes b = Pps(0, 1);
  const Bytes other = Pps(1, 0);
  struct Case {
    const char* name;
    std::vector<Bytes> sent;
    std::vector<Bytes> lead;
  };
  // Replacement keeps the position: after a, other, b the list is b, other, since b takes the
  // place a had.
  const Case cases[] = {
      {"one id", {a}, {a}},
      {"the later of one id wins", {a, b}, {b}},
      {"an outdated one that comes back wins until the current one comes again", {a, b, a, b}, {b}},
      {"other ids stay beside it", {a, other, b}, {b, other}},
      {"an id past 63 is dropped", {a, Pps(64)}, {a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerBench bench;
    H265PacketHandler handler(&bench.video, &bench.user_data);
    bench.Feed(handler, kVpsUnit);
    for (const Bytes& pps : c.sent) bench.Feed(handler, pps);
    ASSERT_EQ(handler.pps_list().size(), c.lead.size());
    for (std::size_t i = 0; i < c.lead.size(); ++i) {
      EXPECT_TRUE(std::ranges::equal(handler.pps_list()[i], c.lead[i])) << i;
    }
  }
}

TEST_F(H265PacketHandlerTest, AParameterSetThatTheParserRefusesIsDroppedAndTheStoredOneStays) {
  SendParameterSets();
  struct Case {
    const char* name;
    Bytes unit;
  };
  const Case cases[] = {
      {"SPS id past 15", Sps(16, 640, 480)},
      {"SPS cut before its id", Bytes(kSpsUnit.begin(), kSpsUnit.begin() + 16)},
      {"VPS with more layer sets than the standard allows", Vps(0, 2000)},
      {"VPS cut before its layer sets", Bytes(kVpsUnit.begin(), kVpsUnit.begin() + 16)},
  };
  // Each broken unit goes in both as a NAL unit and as Base64 text, and the stored state is
  // checked once all eight attempts are over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Feed(c.unit), std::nullopt);
    const std::string text = media::Base64Encode(c.unit);
    handler.SetSPropParameterSets(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  ASSERT_EQ(handler.sps_table().size(), 1u);
  ASSERT_EQ(handler.vps_table().size(), 1u);
  EXPECT_EQ(handler.width(), 320);
  EXPECT_EQ(KeyFrameLead(), AnnexB({kVpsUnit, kSpsUnit, kPpsUnit}));
}

TEST_F(H265PacketHandlerTest, TheSdpsParameterSetsAreStoredInTurn) {
  for (const Bytes* unit : {&kVpsUnit, &kSpsUnit, &kPpsUnit}) {
    const std::string text = media::Base64Encode(*unit);
    handler.SetSPropParameterSets(text.data(), static_cast<std::uint32_t>(text.size()));
  }
  EXPECT_EQ(handler.width(), 320);
  EXPECT_EQ(KeyFrameLead(), AnnexB({kVpsUnit, kSpsUnit, kPpsUnit}));
  EXPECT_EQ(KeyFrameLead(), AnnexB({kVpsUnit, kSpsUnit, kPpsUnit}));  // kept for the handler's life
}

TEST_F(H265PacketHandlerTest, AKeyFrameWithoutAVpsHasNoLead) {
  Feed(kSpsUnit);
  Feed(kPpsUnit);
  // The SPS and PPS are held, yet without a VPS they are left out of the lead too.
  EXPECT_EQ(KeyFrameLead(), Bytes{});
}

TEST_F(H265PacketHandlerTest, UnitsThatAreNotTheHandlersAreIgnored) {
  SendParameterSets();
  Feed(IdrSlice());
  struct Case {
    const char* name;
    Bytes unit;
  };
  const Case cases[] = {
      {"aggregation packet", {48 << 1, 1, 0x80, 0x10}}, {"fragmentation unit", {49 << 1, 1, 0x80 | kTrailR, 0x80}},
      {"reserved type 40", {40 << 1, 1, 0x80}},         {"end of sequence", {36 << 1, 1, 0x80}},
      {"slice type 3", Slice(kTrailR, true, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the user-data flag before each case, so the check below shows that an ignored unit also
    // clears it.
    Feed(kSei);
    EXPECT_EQ(Feed(c.unit), std::nullopt);
    EXPECT_FALSE(handler.user_data_ready());
  }
  EXPECT_EQ(Feed({kTrailR << 1, 1}), std::nullopt);  // shorter than a slice segment's first byte
  // None of them joined the picture in hand.
  const std::optional<Bytes> frame = Feed(PSlice());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, AnnexB({kVpsUnit, kSpsUnit, kPpsUnit, IdrSlice()}));
}

TEST_F(H265PacketHandlerTest, APrefixSeiIsCopiedAside) {
  EXPECT_EQ(Feed(kSei), std::nullopt);
  EXPECT_TRUE(handler.user_data_ready());
  // The copy is the whole unit, its two header bytes included and no start code in front.
  EXPECT_EQ(Bytes(bench.user_data.GetData(), bench.user_data.GetData() + kSei.size()), kSei);
}

TEST_F(H265PacketHandlerTest, SizesAndFrameTypes) {
  // An unknown size gets 0x40000, that is 262144 bytes. For 1920 x 1080, which is 2073600 pixels,
  // the result is a fifth of the pixel count.
  EXPECT_EQ(handler.GetMaxFrameSize(0, 0), 0x40000u);
  EXPECT_EQ(handler.GetMaxFrameSize(1920, 1080), 414720u);
  EXPECT_EQ(handler.FrameTypeFromSliceType(0), 3);
  EXPECT_EQ(handler.FrameTypeFromSliceType(1), 2);
  EXPECT_EQ(handler.FrameTypeFromSliceType(2), 1);
  EXPECT_EQ(handler.FrameTypeFromSliceType(3), 0);
  EXPECT_EQ(ipcam::kH265HostFormatBits, 0u);
}

}  // namespace
}  // namespace corvane::video_test
