/*
 * Checks how the H.264 handler joins NAL units into Annex B access units. Units are fed one
 * payload at a time, and a picture leaves when the first slice of the next one arrives, so results
 * appear one step late. Parameter sets from the SDP or the stream are held back and put in front
 * of key frames, and the format is read from the SPS at that point. Other tests cover payloads
 * that already are Annex B, which leave at once, and pictures too large for a buffer, after which
 * frames are withheld up to the next key frame.
 */
#include "rtsp/handlers/h264_packet_handler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/rtsp/base64.h"
#include "rtsp/handlers/nal_units.h"

namespace corvane::video_test {
namespace {

using namespace h264;

// 120 by 68 macroblocks are 1920x1088, and cropping 4 units of two lines takes off 8.
const Bytes kSps = Sps(120, 68, 4);  // 1920x1080
const Bytes kPpsA = Pps(0);
const Bytes kPpsB = Pps(0, 1);

// Joins the units as base64 with commas, the form of sprop-parameter-sets in an SDP.
std::string SpropText(std::initializer_list<std::span<const std::uint8_t>> units) {
  std::string text;
  for (const auto unit : units) {
    if (!text.empty()) text += ',';
    text += media::Base64Encode(unit);
  }
  return text;
}

// A first_mb of 0 starts a new picture; any other value continues the current one. The tests rely
// on this to decide when a frame is released.
Bytes IdrSlice(std::uint32_t first_mb = 0, std::uint8_t seed = 1) { return Slice(kIdrHeader, first_mb, kI, 16, seed); }
Bytes PSlice(std::uint32_t first_mb = 0, std::uint8_t seed = 2) { return Slice(kSliceHeader, first_mb, kP, 16, seed); }

class H264PacketHandlerTest : public ::testing::Test {
 protected:
  // Returns the frame that this payload released, or nullopt if none left. That frame is usually
  // the picture before the one being fed.
  std::optional<Bytes> Feed(const Bytes& unit, std::uint64_t time = 0) { return bench.Feed(handler, unit, time); }
  void SetSprop(const std::string& text) {
    handler.SetSPropParameterSets(text.data(), static_cast<std::uint32_t>(text.size()));
  }

  // Must stay in front of handler, which is given pointers to these buffers: members are built in
  // order and destroyed in reverse.
  HandlerBench bench;
  H264PacketHandler handler{&bench.video, &bench.user_data};
};

TEST_F(H264PacketHandlerTest, AnAccessUnitEndsWhenTheNextPictureStarts) {
  const Bytes idr = IdrSlice();
  EXPECT_EQ(Feed(kSps), std::nullopt);
  EXPECT_EQ(Feed(kPpsA), std::nullopt);
  EXPECT_EQ(Feed(idr, 1000), std::nullopt);
  EXPECT_TRUE(handler.key_frame_seen());  // set when the key frame is opened, before it leaves
  const std::optional<Bytes> frame = Feed(PSlice(), 1040);

  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, AnnexB({kSps, kPpsA, idr}));
  EXPECT_EQ(handler.GetFrameType(), 1);
  // The time is that of the key frame's own slice, not the 1040 of the slice that released it.
  EXPECT_EQ(handler.GetPresentationTime(), 1000u);
  EXPECT_TRUE(handler.key_frame_seen());
  EXPECT_EQ(handler.GetCodecId(), 7u);
}

TEST_F(H264PacketHandlerTest, TheSlicesOfOnePictureMakeOneAccessUnit) {
  const Bytes first = IdrSlice(0, 1);
  const Bytes second = IdrSlice(40, 2);
  Feed(first, 10);
  EXPECT_EQ(Feed(second, 12), std::nullopt);
  const std::optional<Bytes> frame = Feed(PSlice(), 50);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, AnnexB({first, second}));
  EXPECT_EQ(handler.GetPresentationTime(), 12u);  // the time of the last slice appended
}

TEST_F(H264PacketHandlerTest, OnceBPicturesAppearFramesLeaveOneLate) {
  for (const DelayCase& c : DelayCases()) {
    SCOPED_TRACE(c.name);
    // A fresh bench and handler for each case hide those of the fixture, so no picture carries
    // over.
    HandlerBench bench;
    H264PacketHandler handler(&bench.video, &bench.user_data);
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
      // Frame types are 1 for key, 2 for P and 3 for B pictures.
      const std::uint32_t slice_type = c.pictures[i].frame_type == 1 ? kI : c.pictures[i].frame_type == 2 ? kP : kB;
      const Bytes slice =
          Slice(slice_type == kB ? kBSliceHeader : kSliceHeader, 0, slice_type, 8, static_cast<std::uint8_t>(i));
      const std::uint32_t length = bench.Push(handler, slice, c.pictures[i].time);
      SCOPED_TRACE(i);
      // A length of 0 means that nothing left. The table gives for each picture fed what leaves at
      // that moment, which may be an earlier picture with its own time.
      ASSERT_EQ(length != 0, c.leaving[i].has_value());
      if (length == 0) continue;
      EXPECT_EQ(handler.GetFrameType(), c.leaving[i]->frame_type);
      EXPECT_EQ(handler.GetPresentationTime(), c.leaving[i]->time);
    }
  }
}

TEST_F(H264PacketHandlerTest, PicturesBeforeTheFirstKeyFrameAreAssembledButNotMarkedDeliverable) {
  Feed(PSlice(0, 1), 1);
  // The second P slice releases the first, so the picture is assembled although no key frame has
  // come; key_frame_seen tells the caller about that.
  EXPECT_TRUE(Feed(PSlice(0, 2), 2).has_value());
  EXPECT_EQ(handler.GetFrameType(), 2);
  EXPECT_FALSE(handler.key_frame_seen());
}

TEST_F(H264PacketHandlerTest, TheSdpsParameterSetsLeadEveryKeyFrame) {
  SetSprop(SpropText({kSps, kPpsA}));
  const Bytes idr1 = IdrSlice(0, 1);
  const Bytes p = PSlice(0, 2);
  const Bytes idr2 = IdrSlice(0, 3);
  Feed(idr1);
  EXPECT_EQ(Feed(p), AnnexB({kSps, kPpsA, idr1}));
  // The P picture goes out bare; parameter sets are added to key frames alone.
  EXPECT_EQ(Feed(idr2), AnnexB({p}));
  EXPECT_EQ(Feed(PSlice(0, 4)), AnnexB({kSps, kPpsA, idr2}));
  EXPECT_EQ(handler.width(), 1920);
  EXPECT_EQ(handler.height(), 1080);
}

TEST_F(H264PacketHandlerTest, AnInBandPpsLeadsTheNextKeyFrameOnly) {
  SetSprop(SpropText({kSps, kPpsA}));
  const Bytes idr1 = IdrSlice(0, 1);
  const Bytes idr2 = IdrSlice(0, 2);
  Feed(kPpsB);
  Feed(idr1);
  // The PPS from the stream follows those of the SDP. Once this key frame is out the list falls
  // back to the SDP units, as the next line shows.
  EXPECT_EQ(Feed(idr2), AnnexB({kSps, kPpsA, kPpsB, idr1}));
  EXPECT_EQ(Feed(PSlice()), AnnexB({kSps, kPpsA, idr2}));
}

TEST_F(H264PacketHandlerTest, ThePpsListIsBounded) {
  Feed(kSps);
  std::vector<Bytes> sent;
  // Ten more than the list holds, each different because of the second argument. The first
  // kMaxPpsUnits stay and later ones are turned away, so the expected frame is built from the
  // front of `sent`.
  for (std::uint32_t i = 0; i < H264PacketHandler::kMaxPpsUnits + 10; ++i) {
    sent.push_back(Pps(i % 256, i));
    Feed(sent.back());
    Feed(sent.back());  // a repeat is not stored twice
  }
  EXPECT_EQ(handler.pps_list().size(), H264PacketHandler::kMaxPpsUnits);
  const Bytes idr = IdrSlice();
  Feed(idr);
  const std::optional<Bytes> frame = Feed(PSlice());
  ASSERT_TRUE(frame.has_value());
  Bytes expected = AnnexB({kSps});
  for (std::size_t i = 0; i < H264PacketHandler::kMaxPpsUnits; ++i) {
    const Bytes unit = AnnexB({sent[i]});
    expected.insert(expected.end(), unit.begin(), unit.end());
  }
  const Bytes slice = AnnexB({idr});
  expected.insert(expected.end(), slice.begin(), slice.end());
  EXPECT_EQ(*frame, expected);
  EXPECT_TRUE(handler.pps_list().empty());  // no SDP units to fall back to
}

TEST_F(H264PacketHandlerTest, TheFormatFollowsTheSpsOfEachKeyFrame) {
  struct Case {
    const char* name;
    Bytes sps;
    std::int32_t width;
    std::int32_t height;
    std::int32_t frame_rate;
  };
  // A frame lasts two ticks in H.264, so a time scale of 50 with one unit per tick is 25 a second.
  // An SPS without timing counts as 30 too.
  const Case cases[] = {
      {"cropped 1080 lines", Sps(120, 68, 4), 1920, 1080, 30},
      {"fixed rate from the timing", Sps(40, 30, 0, Timing{1, 50, true}), 640, 480, 25},
      {"a rate that is not fixed counts as 30", Sps(40, 30, 0, Timing{1, 50, false}), 640, 480, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerBench bench;
    H264PacketHandler handler(&bench.video, &bench.user_data);
    EXPECT_EQ(handler.width(), -1);
    bench.Feed(handler, c.sps);
    EXPECT_EQ(handler.width(), -1);  // read when a key frame is led by it
    bench.Feed(handler, IdrSlice());
    EXPECT_EQ(handler.width(), c.width);
    EXPECT_EQ(handler.height(), c.height);
    EXPECT_EQ(handler.frame_rate(), c.frame_rate);
    EXPECT_TRUE(handler.format_changed());

    handler.Reset();
    EXPECT_EQ(handler.width(), -1);
    // Reset forgets the size and the key frame but keeps the frame rate.
    EXPECT_EQ(handler.frame_rate(), c.frame_rate);
    EXPECT_FALSE(handler.key_frame_seen());
  }
}

TEST_F(H264PacketHandlerTest, AnAnnexBPayloadIsItsOwnFrame) {
  struct Case {
    const char* name;
    Bytes payload;
    bool taken;
    std::uint8_t frame_type;
    bool key;
  };
  // Only a payload led by the four-byte start code and holding a slice is taken as a frame. The
  // others return nothing and leave the key frame flag unset.
  const Case cases[] = {
      {"IDR slice behind an SPS", AnnexB({kSps, IdrSlice()}), true, 1, true},
      {"P slice", AnnexB({PSlice()}), true, 2, false},
      {"B slice", AnnexB({Slice(kBSliceHeader, 0, kB)}), true, 3, false},
      {"three-byte start code", Bytes{0, 0, 1, kIdrHeader, 0x88, 0x84}, false, 0, false},
      {"no slice inside", AnnexB({kSps, kPpsA}), false, 0, false},
      {"a start code and nothing behind it", Bytes{0, 0, 0, 1}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerBench bench;
    H264PacketHandler handler(&bench.video, &bench.user_data);
    const std::optional<Bytes> frame = bench.Feed(handler, c.payload, 5000);
    ASSERT_EQ(frame.has_value(), c.taken);
    EXPECT_EQ(handler.key_frame_seen(), c.key);
    if (!c.taken) continue;
    // The payload leaves on the same call and unchanged, with its own time, as it needs no
    // following picture to end it.
    EXPECT_EQ(*frame, c.payload);
    EXPECT_EQ(handler.GetFrameType(), c.frame_type);
    EXPECT_EQ(handler.GetPresentationTime(), 5000u);
  }
}

TEST_F(H264PacketHandlerTest, AnSeiUnitIsCopiedAsideForThePayloadThatCarriedIt) {
  const Bytes sei = Sei(40);
  EXPECT_EQ(Feed(sei), std::nullopt);
  EXPECT_TRUE(handler.user_data_ready());
  EXPECT_EQ(Bytes(bench.user_data.GetData(), bench.user_data.GetData() + 40), sei);
  Feed(IdrSlice());
  // The flag belongs to a single payload: the next one, here a slice, clears it.
  EXPECT_FALSE(handler.user_data_ready());
}

TEST_F(H264PacketHandlerTest, AnAccessUnitPastFourMebibytesIsDroppedWithTheFramesUpToTheNextKeyFrame) {
  // Two slices of 2.5 MiB cannot share one frame.
  const std::size_t large = std::size_t{5} * 512 * 1024;
  struct Step {
    Bytes slice;
    bool leaves;
    std::uint8_t frame_type;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // `leaves` tells whether a push releases the picture before it, so a loss shows one step later.
  // In the first case the large P slice still releases the key frame, the slice at 9 overflows its
  // picture, and the next release is the new key frame at the last step.
  const Case cases[] = {
      {"a P picture overflows",
       {{IdrSlice(0, 1), false, 0},
        {Slice(kSliceHeader, 0, kP, large, 2), true, 1},
        {Slice(kSliceHeader, 9, kP, large, 3), false, 0},
        {PSlice(0, 4), false, 0},  // the overflowing picture stays back
        {PSlice(0, 5), false, 0},  // and the two after it, which refer to it
        {IdrSlice(0, 6), false, 0},
        {PSlice(0, 7), true, 1}}},
      {"a key frame overflows",
       {{Slice(kIdrHeader, 0, kI, large, 1), false, 0},
        {Slice(kIdrHeader, 9, kI, large, 2), false, 0},
        {PSlice(0, 3), false, 0},
        {IdrSlice(0, 4), false, 0},
        {PSlice(0, 5), true, 1},
        {PSlice(0, 6), true, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerBench bench;
    H264PacketHandler handler(&bench.video, &bench.user_data);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const std::uint32_t length = bench.Push(handler, c.steps[i].slice, i);
      ASSERT_EQ(length != 0, c.steps[i].leaves);
      if (length != 0) {
        EXPECT_EQ(handler.GetFrameType(), c.steps[i].frame_type);
      }
    }
  }
}

TEST_F(H264PacketHandlerTest, AFrameThatTheSourceBufferCannotTakeWholeIsNotHandedOver) {
  // Each slice fits a 2 KiB buffer, but a picture of two does not.
  MediaBuffer small("   Video Buffer", 1024, 2048, 1.05f);
  // The finished frame is written to the buffer the payloads arrive in, so its 2048 bytes also
  // limit the frame: two slices of 1200 do not fit together.
  H264PacketHandler handler(&small, nullptr);
  // Copies the unit into the buffer first, since ProcessPacket is given just a length and reads
  // the payload from there.
  auto push = [&](const Bytes& unit) {
    std::uint32_t granted = 0;
    std::memcpy(small.GetBuffer(static_cast<std::uint32_t>(unit.size()), &granted), unit.data(), unit.size());
    return handler.ProcessPacket(static_cast<std::uint32_t>(unit.size()), 0);
  };
  push(Slice(kIdrHeader, 0, kI, 1200, 1));
  push(Slice(kIdrHeader, 60, kI, 1200, 2));
  EXPECT_EQ(push(PSlice(0, 3)), 0u);    // the key frame stays back
  EXPECT_EQ(push(IdrSlice(0, 4)), 0u);  // and the P picture that refers to it
  // The second key frame has a single small slice and fits, so delivery starts again with it.
  EXPECT_NE(push(PSlice(0, 5)), 0u);
  EXPECT_EQ(handler.GetFrameType(), 1);
}

TEST_F(H264PacketHandlerTest, APayloadLongerThanTheBufferIsDropped) {
  Feed(IdrSlice());
  const std::uint32_t capacity = bench.video.GetCapacity();
  // Neither a length beyond the storage nor an empty payload may release the key frame that is
  // waiting.
  EXPECT_EQ(handler.ProcessPacket(capacity + 1, 0), 0u);
  EXPECT_EQ(handler.ProcessPacket(0, 0), 0u);
}

TEST_F(H264PacketHandlerTest, SizesAndFrameTypes) {
  EXPECT_EQ(handler.GetMaxFrameSize(0, 0), 0x40000u);
  EXPECT_EQ(handler.GetMaxFrameSize(640, 480), 0x40000u);
  // This is 0.225 bytes a pixel. At that ratio 640x480 would need 69120, so the floor of 0x40000
  // applies there.
  EXPECT_EQ(handler.GetMaxFrameSize(1920, 1080), 466560u);
  // Codes 5 to 9 repeat 0 to 4: P, B, I, SP and SI. SP counts as P and SI as a key frame.
  const std::uint8_t expected[] = {2, 3, 1, 2, 1, 2, 3, 1, 2, 1};
  for (std::uint8_t code = 0; code < 10; ++code) EXPECT_EQ(handler.FrameTypeFromSliceType(code), expected[code]);
}

TEST_F(H264PacketHandlerTest, SpropTextThatDoesNotDecodeStoresNothing) {
  SetSprop("not base64!,@@");
  handler.SetSPropParameterSets(nullptr, 10);
  EXPECT_TRUE(handler.sps().empty());
  EXPECT_TRUE(handler.pps_list().empty());
  const Bytes idr = IdrSlice();
  Feed(idr);
  // With no parameter sets stored the key frame still leaves, with nothing in front of it.
  EXPECT_EQ(Feed(PSlice()), AnnexB({idr}));
}

}  // namespace
}  // namespace corvane::video_test
