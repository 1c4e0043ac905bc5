// Host stream and output requests, their expiry on the device tick, and video loss.
#include <gtest/gtest.h>

#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

constexpr std::int32_t kTime = 1'700'000'100;

using RequestsTest = RtspInputTest;

// Counts the strings that hold the text, not its occurrences: a string with two matches adds one.
std::size_t Count(const std::vector<std::string>& events, const std::string& text) {
  std::size_t count = 0;
  for (const std::string& event : events)
    if (event.find(text) != std::string::npos) ++count;
  return count;
}

TEST_F(RequestsTest, StreamRequestsMarkFramesUntilTheyExpire) {
  CRtspInputImpl& impl = Make();
  CInput& input = Input();
  // The zero after kTime is the milliseconds part of the time, 7 is the action, and the last flag
  // is true for a start and false for a stop.
  impl.RequestStream(true, false, 0, kTime, 0, 7, true, &device);
  EXPECT_TRUE(impl.stream_requested());
  DeliverVideo(impl, "frame");
  EXPECT_EQ(Video().back().record.flags, 0x40);

  impl.RequestStream(true, false, 0, kTime + 10, 500, 7, false, &device);
  ASSERT_EQ(input.streamRequests.count(7), 1u);
  // Seconds sit in the upper 32 bits and milliseconds in the lower, so ends compare in time order
  // as plain integers. The stop did not drop the entry; it gave it an end.
  EXPECT_EQ(input.streamRequests[7].end, (std::uint64_t{kTime + 10} << 32) | 500);
  impl.Service(kTime + 10, &device);  // 500 ms short of the end
  EXPECT_TRUE(impl.stream_requested());
  // The tick carries whole seconds, so an end of 500 ms past kTime + 10 is first passed at kTime +
  // 11.
  impl.Service(kTime + 11, &device);
  EXPECT_TRUE(input.streamRequests.empty());
  EXPECT_FALSE(impl.stream_requested());
  DeliverVideo(impl, "frame");
  EXPECT_EQ(Video().back().record.flags, 0);
}

TEST_F(RequestsTest, AStopForAnUnknownActionMarksFramesUntilTheNextTick) {
  CRtspInputImpl& impl = Make();
  // Action 9 was never started, so no entry is made, yet the stream counts as requested until a
  // tick finds the map empty.
  impl.RequestStream(true, false, 0, kTime, 0, 9, false, &device);
  EXPECT_TRUE(Input().streamRequests.empty());
  EXPECT_TRUE(impl.stream_requested());
  impl.Service(kTime, &device);
  EXPECT_FALSE(impl.stream_requested());
}

TEST_F(RequestsTest, AnOutputHeldByTwoActionsGoesOffWithTheLast) {
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  input.dio.outputs[0].present = 1;
  input.dio.setOutputPrefix = "GET /cgi-bin/dido/setdo.cgi?";
  input.dio.lowFormat = "do%d=0";
  input.dio.highFormat = "do%d=1";
  input.dio.zeroBased = 1;
  // The restart comes after the output settings, and the clear drops whatever it recorded, so the
  // counts below start from nothing.
  device.Restart();
  host.Clear();

  impl.RequestStream(false, true, 0, kTime, 0, 1, true, &device);
  // The second holder finds the output already on: no second event, and the queue still has one
  // command.
  impl.RequestStream(false, true, 0, kTime, 0, 2, true, &device);
  EXPECT_EQ(Count(Events(), "<Output Number=\"0\" Alarm=\"1\""), 1u) << testing::PrintToString(Events());
  EXPECT_EQ(device.queue().size(), 1u);

  // The ends are kTime + 1 and kTime + 5. At kTime + 2 the first has passed but action 2 still
  // holds the output, so no off event may appear. At kTime + 5 the end equals the tick, and that
  // already counts as expired.
  impl.RequestStream(false, true, 0, kTime + 1, 0, 1, false, &device);
  impl.RequestStream(false, true, 0, kTime + 5, 0, 2, false, &device);
  impl.Service(kTime + 2, &device);
  EXPECT_EQ(Count(Events(), "Alarm=\"0\""), 0u);
  impl.Service(kTime + 5, &device);
  EXPECT_EQ(Count(Events(), "<Output Number=\"0\" Alarm=\"0\""), 1u) << testing::PrintToString(Events());
  EXPECT_EQ(device.queue().size(), 2u);
  EXPECT_TRUE(input.outputRequests.empty());
}

TEST_F(RequestsTest, OutputsBelongToTheFirstCameraChannel) {
  Make();
  CInput& second = Input(1, 0);
  CRtspInputImpl& impl = Make(1, 0);
  // The output is marked present so that its absence cannot be the reason why nothing happens.
  second.dio.outputs[0].present = 1;
  impl.RequestStream(false, true, 0, kTime, 0, 1, true, &device);
  impl.RequestStream(false, false, 0, kTime, 0, 1, true, &device);  // not an output command
  EXPECT_TRUE(second.outputRequests.empty());
  EXPECT_TRUE(Events().empty());
}

TEST_F(RequestsTest, VideoLoss) {
  // The two blocks differ only in the first byte of the extension word, 0x10 against 0x00.
  const Bytes lost = EventBlock({FrameHeaderRecord(0, 0, {0x10, 0, 0, 0})});
  const Bytes back = EventBlock({FrameHeaderRecord(0, 0, {0x00, 0, 0, 0})});
  const auto losses = [this] { return Count(Events(), "Loss="); };

  // A single-channel camera hands the edge detector only the end of a loss, which it never saw begin.
  CInput& input = Input();
  CRtspInputImpl& impl = Make();
  Extension(impl, lost);
  impl.Service(kTime, &device);
  EXPECT_EQ(input.videoLossState, 1);
  Extension(impl, back);
  impl.Service(kTime + 1, &device);
  EXPECT_EQ(input.videoLossState, 0);
  EXPECT_EQ(losses(), 0u);

  // A multi-channel camera reports every change.
  host.Clear();
  input.multiChannel = 1;
  Extension(impl, lost);
  impl.Service(kTime + 2, &device);
  // No new block arrives before this tick; the state is unchanged, so the loss must not be
  // reported again.
  impl.Service(kTime + 3, &device);
  Extension(impl, back);
  impl.Service(kTime + 4, &device);
  EXPECT_EQ(Count(Events(), "Loss=\"1\""), 1u);
  EXPECT_EQ(Count(Events(), "Loss=\"0\""), 1u);
}

TEST_F(RequestsTest, MotionFromTheDeviceOnlyWhileConnected) {
  CRtspInputImpl& impl = Make();
  impl.OnMotion(true, kTime, 5);
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(impl.motion(), -1);
  // The delivered frame is what makes the input count as connected. Before it, the motion is
  // discarded and the state stays at -1.
  DeliverVideo(impl, "frame");
  host.Clear();
  impl.OnMotion(true, kTime, 5);
  EXPECT_EQ(impl.motion(), 1);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_NE(Events()[0].find("Motion=\"1\" Time=\"1700000100\" Milliseconds=\"5\""), std::string::npos) << Events()[0];
}

}  // namespace
}  // namespace corvane::rtsp_input_test
