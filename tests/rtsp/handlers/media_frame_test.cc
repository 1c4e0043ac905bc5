/*
 * Checks how VideoFrame joins NAL units into one buffer, how FramePool hands frames out and takes
 * them back, and how RawFrameCache holds on to its storage. Filled makes uniform payloads, so a
 * misplaced or overwritten byte stands out, and Contents copies a frame's bytes for comparison.
 * The pool tests follow a frame from Get through AppendNal and Put to the next Get, and look at
 * pointer, length and capacity separately, because a recycled frame is emptied while its storage
 * stays.
 */
#include "rtsp/media/media_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using KO::VideoFrame;

Bytes Filled(std::size_t length, std::uint8_t value) { return Bytes(length, value); }

// A frame without storage has a null data pointer; it reads as empty here instead of as a range
// built from null.
Bytes Contents(const KO::IMediaFrame& frame) {
  if (frame.GetData() == nullptr) return {};
  return Bytes(frame.GetData(), frame.GetData() + frame.GetLength());
}

TEST(VideoFrameTest, EachUnitIsLedByAStartCode) {
  VideoFrame frame(1);
  EXPECT_EQ(frame.GetData(), nullptr);
  const Bytes first = Filled(10, 0xAA);
  const Bytes second = Filled(20, 0xBB);
  ASSERT_TRUE(frame.AppendNal(first.data(), 10, 100));
  ASSERT_TRUE(frame.AppendNal(second.data(), 20, 140));

  // Units of 10 and 20 bytes behind 00 00 00 01 take 14 + 24 = 38 bytes. The second start code
  // ends at index 17, so its payload begins at 18.
  Bytes expected(38, 0);
  expected[3] = 1;
  std::copy(first.begin(), first.end(), expected.begin() + 4);
  expected[17] = 1;
  std::copy(second.begin(), second.end(), expected.begin() + 18);
  EXPECT_EQ(frame.GetLength(), 38u);
  EXPECT_EQ(Contents(frame), expected);
  EXPECT_EQ(frame.GetTimeB(), 140u);
  EXPECT_EQ(frame.capacity(), 38u);  // exact growth
}

TEST(VideoFrameTest, AUnitThatWouldPassFourMebibytesIsRefused) {
  struct Case {
    const char* name;
    std::uint32_t second;
    bool taken;
  };
  // The first unit brings the frame to 4 MiB minus 5 bytes: a second one of 1 byte fills it exactly.
  const std::uint32_t first = VideoFrame::kMaxFrameLength - 9;
  // With its 4 start code bytes the second unit needs 5 bytes in the first case and 6 in the next.
  // 0xFFFFFFFD + 4 is 1 in 32 bits, so a limit check that added in that width would let the last
  // case through.
  const Case cases[] = {
      {"up to 4 MiB exactly", 1, true},
      {"one byte past it", 2, false},
      {"a length that would wrap 32 bits", 0xFFFFFFFF - 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoFrame frame(2);
    const Bytes big = Filled(first, 0x11);
    ASSERT_TRUE(frame.AppendNal(big.data(), first, 1));
    // A refused unit has only 2 real bytes behind it, whatever length is claimed, so the refusal
    // must come before any copying.
    const Bytes small = Filled(c.taken ? c.second : 2, 0x22);
    EXPECT_EQ(frame.AppendNal(small.data(), c.second, 7), c.taken);
    EXPECT_EQ(frame.GetTimeB(), 7u);  // taken even when the unit is not
    if (c.taken) {
      EXPECT_EQ(frame.GetLength(), VideoFrame::kMaxFrameLength);
    } else {
      // A refusal leaves no stray start code: the length and the last byte are still those of the
      // first unit.
      EXPECT_EQ(frame.GetLength(), first + 4);
      EXPECT_EQ(frame.GetData()[first + 3], 0x11);
    }
  }
}

TEST(VideoFrameTest, AFrameEmptiedByANullUnitStartsAfresh) {
  VideoFrame frame(1);
  const Bytes unit = Filled(8, 0x33);
  ASSERT_TRUE(frame.AppendNal(unit.data(), 8, 0));
  // A null unit fails and also gives up the storage, so the capacity falls to 0 along with the
  // length.
  EXPECT_FALSE(frame.AppendNal(nullptr, 8, 0));
  EXPECT_EQ(frame.GetLength(), 0u);
  EXPECT_EQ(frame.capacity(), 0u);
  EXPECT_EQ(frame.GetData(), nullptr);

  ASSERT_TRUE(frame.AppendNal(unit.data(), 8, 0));
  EXPECT_EQ(frame.GetLength(), 12u);
  EXPECT_EQ(Contents(frame)[4], 0x33);
}

TEST(FramePoolTest, RecycledFramesKeepTheirCapacity) {
  FramePool pool;
  FramePool::Frame key = pool.Get(1);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetFrameType(), 1);
  const Bytes unit = Filled(1000, 0x44);
  key->AppendNal(unit.data(), 1000, 0);
  // The address is noted before the pointer is moved into the pool, to recognise the same frame
  // when it returns.
  KO::IMediaFrame* const raw = key.get();
  pool.Put(std::move(key));
  EXPECT_EQ(pool.Idle(1), 1u);

  FramePool::Frame again = pool.Get(1);
  EXPECT_EQ(again.get(), raw);
  EXPECT_EQ(again->GetLength(), 0u);
  EXPECT_EQ(static_cast<VideoFrame&>(*again).capacity(), 1004u);

  FramePool::Frame other = pool.Get(2);
  EXPECT_NE(other.get(), raw);
  EXPECT_EQ(other->GetFrameType(), 2);
}

TEST(FramePoolTest, FramesOfATypeComeBackOldestFirst) {
  int made = 0;
  FramePool pool([&](std::uint8_t type) {
    ++made;
    return FramePool::DefaultAllocator(type);
  });
  // This vector shares ownership of all five frames throughout, so no address can be reused by a
  // new frame and the comparisons with order stay meaningful.
  std::vector<FramePool::Frame> frames;
  frames.reserve(5);
  for (int i = 0; i < 5; ++i) frames.push_back(pool.Get(3));
  EXPECT_EQ(made, 5);
  std::vector<KO::IMediaFrame*> order;
  order.reserve(frames.size());
  for (const FramePool::Frame& frame : frames) order.push_back(frame.get());

  // Taking some out between the puts makes the queue wrap round and then grow.
  pool.Put(frames[0]);
  pool.Put(frames[1]);
  EXPECT_EQ(pool.Get(3).get(), order[0]);
  pool.Put(frames[2]);
  pool.Put(frames[3]);
  pool.Put(frames[4]);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(pool.Get(3).get(), order[i]) << i;
  EXPECT_EQ(pool.Idle(3), 0u);
  EXPECT_EQ(made, 5);
}

TEST(FramePoolTest, AFrameIsClearedWhenItIsHandedOut) {
  FramePool pool;
  FramePool::Frame frame = pool.Get(2);
  const Bytes unit = Filled(3, 0x55);
  frame->AppendNal(unit.data(), 3, 0);
  pool.Put(frame);
  EXPECT_EQ(frame->GetLength(), 7u);  // idle frames keep their bytes until handed out again
  EXPECT_EQ(pool.Get(2)->GetLength(), 0u);
}

TEST(FramePoolTest, AnAllocatorThatGivesNothingGivesNoFrame) {
  FramePool pool([](std::uint8_t) { return FramePool::Frame(); });
  EXPECT_EQ(pool.Get(1), nullptr);
  pool.Put(nullptr);
  EXPECT_EQ(pool.Idle(1), 0u);
}

TEST(RawFrameCacheTest, GrowsToTheLargestPayloadAndKeepsIt) {
  RawFrameCache cache;
  EXPECT_FALSE(cache.Store(nullptr, 0));  // no area yet

  const Bytes large = Filled(5, 0x66);
  ASSERT_TRUE(cache.Store(large.data(), 5));
  EXPECT_EQ(cache.capacity(), 5u);

  const Bytes small = {1, 2, 3};
  ASSERT_TRUE(cache.Store(small.data(), 3));
  EXPECT_EQ(cache.capacity(), 5u);
  EXPECT_EQ(cache.length(), 3u);
  EXPECT_EQ(Bytes(cache.data(), cache.data() + 3), small);
  // A zero length succeeds once an area exists, although it failed on the empty cache above.
  EXPECT_TRUE(cache.Store(small.data(), 0));
  EXPECT_EQ(cache.length(), 0u);
}

}  // namespace
