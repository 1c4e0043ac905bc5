// A warmed-up stream costs the H.264 and H.265 handlers no allocation: frames are pooled and keep their
// storage, and parameter sets that repeat are stored where they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/rtsp/base64.h"
#include "rtsp/handlers/h264_packet_handler.h"
#include "rtsp/handlers/h265_packet_handler.h"
#include "rtsp/handlers/nal_units.h"
#include "support/allocation_counter.h"

namespace corvane::video_test {
namespace {

using test::AllocationCounter;

// Groups of pictures in decode order: a key frame of two slices, then P and B pictures, as a camera with B
// frames sends them. Each group has pictures of its own sizes, so the stream's sizes vary from group to group.
constexpr int kGroupKinds = 4;
constexpr int kWarmUpGroups = 40;
constexpr int kCountedGroups = 60;
constexpr std::uint8_t kPictureKinds[] = {2, 3, 3, 2, 3, 3, 2};  // after the key frame

struct Stream {
  std::vector<std::vector<Bytes>> groups;  // kGroupKinds of them, each its units in order
};

Stream H264Stream(const Bytes& sps, const Bytes& pps) {
  using namespace h264;
  Stream stream;
  for (int g = 0; g < kGroupKinds; ++g) {
    const auto seed = static_cast<std::uint8_t>(g * 31);
    std::vector<Bytes> units = {sps, pps, Sei(30 + g)};
    units.push_back(Slice(kIdrHeader, 0, kI, 6000 + 700 * g, seed));
    units.push_back(Slice(kIdrHeader, 120, kI, 5000 + 300 * g, seed + 1));
    for (std::size_t i = 0; i < std::size(kPictureKinds); ++i) {
      const bool b = kPictureKinds[i] == 3;
      units.push_back(Slice(b ? kBSliceHeader : kSliceHeader, 0, b ? kB : kP, 800 + 90 * g + 40 * i, seed + 2 + i));
    }
    stream.groups.push_back(std::move(units));
  }
  return stream;
}

Stream H265Stream() {
  using namespace h265;
  Stream stream;
  const Bytes sei = {kPrefixSei << 1, 1, 5, 1, 0xAA, 0x80};
  for (int g = 0; g < kGroupKinds; ++g) {
    const auto seed = static_cast<std::uint8_t>(g * 31);
    std::vector<Bytes> units = {kVpsUnit, kSpsUnit, kPpsUnit, sei};
    units.push_back(Slice(kIdrWRadl, true, kI, 6000 + 700 * g, seed));
    units.push_back(Slice(kIdrWRadl, false, kI, 5000 + 300 * g, seed + 1));
    for (std::size_t i = 0; i < std::size(kPictureKinds); ++i) {
      const bool b = kPictureKinds[i] == 3;
      units.push_back(Slice(b ? 0 : kTrailR, true, b ? kB : kP, 800 + 90 * g + 40 * i, seed + 2 + i));
    }
    stream.groups.push_back(std::move(units));
  }
  return stream;
}

// Frames handed over while the groups were fed.
std::size_t FeedGroups(HandlerBench& bench, MediaSessionPacketHandler& handler, const Stream& stream, int first,
                       int count, std::uint64_t& time) {
  std::size_t frames = 0;
  for (int g = first; g < first + count; ++g) {
    for (const Bytes& unit : stream.groups[g % kGroupKinds]) {
      time += 40;
      if (bench.Push(handler, unit, time) != 0) ++frames;
    }
  }
  return frames;
}

void ExpectNoAllocationOnceWarm(HandlerBench& bench, VideoMediaSessionPacketHandler& handler, const Stream& stream) {
  std::uint64_t time = 0;
  const std::size_t warm = FeedGroups(bench, handler, stream, 0, kWarmUpGroups, time);
  ASSERT_GT(warm, 0u);
  ASSERT_TRUE(handler.key_frame_seen());

  AllocationCounter counter;
  const std::size_t frames = FeedGroups(bench, handler, stream, kWarmUpGroups, kCountedGroups, time);
  counter.Stop();

  EXPECT_EQ(counter.count(), 0u);
  // Every picture of the counted groups left, one key frame and seven others a group.
  EXPECT_EQ(frames, static_cast<std::size_t>(kCountedGroups) * (1 + std::size(kPictureKinds)));
}

TEST(VideoHandlerAllocationTest, TheCounterSeesAnAllocation) {
  AllocationCounter counter;
  auto* allocated = new std::vector<int>(100);
  counter.Stop();
  delete allocated;
  EXPECT_EQ(counter.count(), 2u);
}

TEST(VideoHandlerAllocationTest, AWarmH264StreamAllocatesNothing) {
  const Bytes sps = h264::Sps(80, 45);
  const Bytes pps = h264::Pps(0);
  const std::string sprop = media::Base64Encode(sps) + "," + media::Base64Encode(pps);
  HandlerBench bench;
  H264PacketHandler handler(&bench.video, &bench.user_data);
  handler.SetSPropParameterSets(sprop.data(), static_cast<std::uint32_t>(sprop.size()));
  ExpectNoAllocationOnceWarm(bench, handler, H264Stream(sps, pps));
}

TEST(VideoHandlerAllocationTest, AWarmH264StreamWithoutSdpParameterSetsAllocatesNothing) {
  HandlerBench bench;
  H264PacketHandler handler(&bench.video, &bench.user_data);
  ExpectNoAllocationOnceWarm(bench, handler, H264Stream(h264::Sps(80, 45), h264::Pps(0)));
}

TEST(VideoHandlerAllocationTest, AWarmH265StreamAllocatesNothing) {
  HandlerBench bench;
  ipcam::H265PacketHandler handler(&bench.video, &bench.user_data);
  ExpectNoAllocationOnceWarm(bench, handler, H265Stream());
}

}  // namespace
}  // namespace corvane::video_test
