// When the legacy input makes its stream, which stream it makes, and the host's requests and the device tick
// that act on it.
#include <gtest/gtest.h>

#include <algorithm>

#include "legacy/input/legacy_input_fixture.h"
#include "legacy/streams/jpeg_stream.h"
#include "legacy/streams/rtsp_stream.h"
#include "legacy/streams/vcm_stream.h"

namespace corvane::legacy_input_test {
namespace {

// Drives an input through its stream's life without a camera: RequestStream and Reconnect stand
// for the host and the device, Service for the device tick, and the results are read from the
// stream's class, its flags, the log lines, the events and the queued requests. Service takes its
// time as an argument, so the tests step through time by passing later values while the manual
// clock stands still. kTime lies 100 seconds after the fixture's start and is used where requests
// carry times of their own; reconnect stamps are measured from Now().
constexpr std::int32_t kTime = 1'700'000'100;

using StreamLifecycleTest = LegacyInputTest;

std::size_t Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      texts.begin(), texts.end(), [&](const std::string& each) { return each.find(text) != std::string::npos; }));
}

TEST_F(StreamLifecycleTest, AStreamComesFiveSecondsAfterAStampedDisconnect) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, GlobalAnswer());
  for (std::int64_t later : {0, 5, 3600}) impl.Service(Now() + later, &device);
  EXPECT_EQ(impl.stream(), nullptr) << "without a stamp no stream comes";

  impl.Disconnect(true);
  EXPECT_EQ(impl.reconnect_stamp(), Now());
  impl.Service(Now() + 4, &device);
  EXPECT_EQ(impl.stream(), nullptr);
  impl.Service(Now() + 5, &device);
  ASSERT_NE(impl.stream(), nullptr);
  // Creating the stream uses up the stamp; if it stayed, a later loss of the stream would bring a
  // new one on the next tick without a fresh five-second wait.
  EXPECT_EQ(impl.reconnect_stamp(), 0);
  EXPECT_EQ(Logged("Input( 1): Creating CVivotek7000MPEGStream."), 1u);
  EXPECT_FALSE(impl.IsConnected()) << "connected once the first key frame is delivered";

  // A stamp set while the stream exists waits until it is gone.
  impl.SetReconnectTime(Now());
  impl.Service(Now() + 10, &device);
  EXPECT_EQ(Logged("Creating"), 1u);
  impl.Disconnect(false);
  EXPECT_EQ(Logged("Input( 1): Deleting stream object."), 1u);
  impl.Service(Now() + 10, &device);
  EXPECT_NE(impl.stream(), nullptr);
}

// The host's disabled input never streams: not after a stamp, a device's reconnect or a failed stream.
TEST_F(StreamLifecycleTest, ADisabledInputGetsNoStream) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, GlobalAnswer());
  input.enabled = 0;
  impl.SetReconnectTime(Now());
  // The stamp is due at this time, so the missing stream comes from the cleared flag and not from
  // the wait.
  impl.Service(Now() + 5, &device);
  EXPECT_EQ(impl.stream(), nullptr);
  impl.Reconnect();
  EXPECT_EQ(impl.stream(), nullptr);
  EXPECT_EQ(Logged("Creating"), 0u);
  // One line from the tick and one from Reconnect: both ways of making a stream end in the same
  // refusal.
  EXPECT_EQ(Logged("Input( 1): Failed to create stream object."), 2u);

  input.enabled = 1;
  impl.Reconnect();
  EXPECT_NE(impl.stream(), nullptr);
}

TEST_F(StreamLifecycleTest, AChannelsLaterStreamWaitsForTheHost) {
  CInput& second = Input(0, 1);
  CLegacyInputImpl& impl = Make(second, ChannelAnswer());
  // Drops the lines of the configuration, so that the single line expected below is the failure
  // itself.
  host.Clear();
  impl.Reconnect();
  EXPECT_EQ(impl.stream(), nullptr);
  EXPECT_EQ(host.Logs().size(), 1u) << testing::PrintToString(host.Logs());
  EXPECT_EQ(Logged("Input( 1): Failed to create stream object."), 1u);

  second.SetConfigured(true);
  impl.Reconnect();
  auto* stream = dynamic_cast<CVivotek7000JPEGStream*>(impl.stream());
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->dio(), nullptr) << "only a channel's first stream carries the digital inputs";
  EXPECT_EQ(stream->streamIndex(), 1u);
  EXPECT_EQ(stream->request(), "") << "built as it connects";
}

TEST_F(StreamLifecycleTest, TheStreamMatchesTheStreamMode) {
  const struct Case {
    const char* name;
    std::uint32_t mode;
    std::uint32_t standard;
    const char* created;  // the class in the log line; null when none is made
    // 8080 is set on the input by the test, whereas 8554 was learnt from ChannelAnswer; HTTP and
    // the tunnel use the first, RTSP the second.
    std::uint32_t port;
    // Follows the stream's class rather than the Standard: RTSP with Standard 0 still reports 4.
    std::uint32_t codec;
  } cases[] = {
      {"HTTP MJPEG", 1, 0, "CVivotek7000JPEGStream", 8080, 0},
      {"the VCM tunnel", 2, 4, "CVivotek6000MPEGStream", 8080, 4},
      {"RTSP over TCP, MPEG-4", 3, 4, "CVivotek7000MPEGStream", 8554, 4},
      {"RTSP over TCP, H.264", 3, 5, "CVivotek7000H264Stream", 8554, 5},
      {"RTSP over TCP, MJPEG: the MPEG-4 class", 3, 0, "CVivotek7000MPEGStream", 8554, 4},
      {"undetermined", 0, 4, nullptr, 0, 0},
      {"a mode that does not exist", 7, 4, nullptr, 0, 0},
  };
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, ChannelAnswer());
  input.httpPort = 8080;
  input.name = "IP8000 1";
  // The request is made before a stream exists, and each stream created in the loop has to pick it
  // up when it is built.
  impl.RequestStream(true, false, 0, kTime, 0, 1, true, &device);
  for (const Case& c : cases) {
    host.Clear();
    input.streamMode = c.mode;
    input.standard = c.standard;
    impl.Reconnect();
    if (c.created == nullptr) {
      EXPECT_EQ(impl.stream(), nullptr) << c.name;
      // Mode 0 gets this line of its own; mode 7 ends with the general failure line alone.
      EXPECT_EQ(Logged("Input(IP8000 1): Stream Mode could not be determined."), c.mode == 0 ? 1u : 0u) << c.name;
      EXPECT_EQ(Logged("Input(IP8000 1): Failed to create stream object."), 1u) << c.name;
      continue;
    }
    CVivotekStream* stream = impl.stream();
    ASSERT_NE(stream, nullptr) << c.name;
    EXPECT_EQ(Logged(std::string("Input(IP8000 1): Creating ") + c.created + "."), 1u) << c.name;
    EXPECT_EQ(stream->port(), c.port) << c.name;
    EXPECT_EQ(stream->videoCodec(), c.codec) << c.name;
    EXPECT_EQ(stream->name(), "Input(IP8000 1)") << c.name;
    EXPECT_EQ(stream->host(), "127.0.0.1") << c.name;
    EXPECT_EQ(stream->dio(), &input.dio) << c.name;
    EXPECT_TRUE(stream->streamWanted()) << c.name << ": the host has a stream request";
    EXPECT_EQ(stream->deviceNumber(), kDeviceNumber) << c.name;
  }
  input.streamMode = 3;
  input.standard = 5;
  impl.Reconnect();
  EXPECT_NE(dynamic_cast<CVivotek7000H264Stream*>(impl.stream()), nullptr);
  // The Standard is still 5 here: mode 2 makes the tunnel's class even with H.264 as the Standard.
  input.streamMode = 2;
  impl.Reconnect();
  EXPECT_NE(dynamic_cast<CVivotek6000MPEGStream*>(impl.stream()), nullptr);

  impl.SetName("Gate");
  EXPECT_EQ(impl.stream()->name(), "Input(Gate)");
}

TEST_F(StreamLifecycleTest, StreamRequestsSetTheStreamWantedFlag) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, GlobalAnswer());
  impl.Reconnect();
  CVivotekStream& stream = *impl.stream();
  EXPECT_FALSE(stream.streamWanted());

  impl.RequestStream(true, false, 0, kTime, 0, 1, true, &device);
  EXPECT_TRUE(stream.streamWanted());
  stream.SetStreamWanted(false);
  impl.RequestStream(true, false, 0, kTime, 0, 2, true, &device);
  EXPECT_FALSE(stream.streamWanted()) << "only the first request sets it";

  // With false in the seventh place a request gets an end time and stays listed until a tick
  // reaches it, which is why both are still there at kTime + 9. Service works in whole seconds: an
  // end at 10 s 0 ms is over at kTime + 10, one at 10 s 500 ms not before kTime + 11.
  impl.RequestStream(true, false, 0, kTime + 10, 0, 1, false, &device);
  impl.RequestStream(true, false, 0, kTime + 10, 500, 2, false, &device);
  stream.SetStreamWanted(true);
  impl.Service(kTime + 9, &device);
  EXPECT_EQ(input.streamRequests.size(), 2u);
  impl.Service(kTime + 10, &device);
  EXPECT_EQ(input.streamRequests.size(), 1u) << "10 s and 500 ms ends only after second 10";
  EXPECT_TRUE(stream.streamWanted());
  impl.Service(kTime + 11, &device);
  EXPECT_TRUE(input.streamRequests.empty());
  EXPECT_FALSE(stream.streamWanted());
  stream.SetStreamWanted(true);
  impl.Service(kTime + 12, &device);
  EXPECT_FALSE(stream.streamWanted()) << "every tick without requests clears it";
}

TEST_F(StreamLifecycleTest, OutputRequestsDriveTheCameraOutputs) {
  CInput& input = Input();
  Make(input, GlobalAnswer());
  CLegacyInputImpl& impl = Impl(input);
  ASSERT_TRUE(input.dio.OutputPresent(0));
  device.Restart();
  host.Clear();
  impl.RequestStream(false, true, 0, kTime, 0, 1, true, &device);
  impl.RequestStream(false, true, 0, kTime, 0, 2, true, &device);
  EXPECT_EQ(Count(Events(), "<Output Number=\"0\" Alarm=\"1\""), 1u) << testing::PrintToString(Events());
  EXPECT_EQ(Count(Requests(), "setdo.cgi?do0=1"), 1u) << testing::PrintToString(Requests());
  // Request 1 ends first, but the output stays on until request 2 ends at kTime + 2: the first
  // request switches it and the last one releases it, so two requests give one setdo each way.
  impl.RequestStream(false, true, 0, kTime + 1, 0, 1, false, &device);
  impl.RequestStream(false, true, 0, kTime + 2, 0, 2, false, &device);
  impl.Service(kTime + 1, &device);
  EXPECT_EQ(Count(Events(), "Alarm=\"0\""), 0u);
  impl.Service(kTime + 2, &device);
  EXPECT_EQ(Count(Events(), "<Output Number=\"0\" Alarm=\"0\""), 1u) << testing::PrintToString(Events());
  EXPECT_EQ(Count(Requests(), "setdo.cgi?do0=0"), 1u) << testing::PrintToString(Requests());

  // Outputs belong to camera channel 0.
  CInput& other = Input(1, 0);
  CLegacyInputImpl& second = Make(other, GlobalAnswer());
  host.Clear();
  second.RequestStream(false, true, 0, kTime, 0, 1, true, &device);
  // For another camera channel the request is dropped rather than kept inactive: nothing is stored
  // that a later tick could act on.
  EXPECT_TRUE(other.outputRequests.empty());
  EXPECT_TRUE(Events().empty());
}

TEST_F(StreamLifecycleTest, VideoLossOnlyWithAStream) {
  CInput& input = Input();
  CLegacyInputImpl& impl = Make(input, GlobalAnswer());
  input.multiChannel = 1;
  impl.Service(kTime, &device);
  // -1 means that no state is known yet, which is what makes the first state count as a change.
  EXPECT_EQ(input.videoLossState, -1) << "no stream, no report";

  impl.Reconnect();
  impl.Service(kTime, &device);
  impl.Service(kTime + 1, &device);
  EXPECT_EQ(input.videoLossState, 0);
  EXPECT_EQ(Count(Events(), "Loss=\"0\""), 1u) << "a multi-channel camera hears the first state once";
  EXPECT_EQ(Count(Events(), "<Input Number=\"0\" Loss=\"0\" Time=\"1700000100\""), 1u)
      << testing::PrintToString(Events());

  host.Clear();
  input.multiChannel = 0;
  // Back to unknown, so that the tick finds the 0 to be new again; with the 0 left in place the
  // missing event would prove nothing.
  input.videoLossState = -1;
  impl.Service(kTime + 2, &device);
  EXPECT_EQ(input.videoLossState, 0);
  EXPECT_TRUE(Events().empty()) << "a single-channel camera stores it silently";
}

}  // namespace
}  // namespace corvane::legacy_input_test
