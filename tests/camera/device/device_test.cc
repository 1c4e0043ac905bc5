// A camera device against a loopback camera: identification, the configuration exchange and its failures.
#include "camera/device/device.h"

#include <gtest/gtest.h>

#include "camera/device/device_fixture.h"
#include "framework/util/base64.h"
#include "platform/clock.h"
#include "platform/select/select_sets.h"

namespace corvane::test {
namespace {

// In nanoseconds. The 64-bit type is needed for products such as 1'700'000'000 * kSecond, which is
// 1.7e18 and still below the limit of about 9.2e18.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr const char* kGetAll = "/cgi-bin/admin/getparam.cgi";

TEST_F(CameraDeviceTest, IdentifiesTheCameraAndSetsItsClockAndInputs) {
  ConfigureCamera();
  // The first request reads all parameters and the second sends the settings derived from them;
  // being idle then means that nothing else is queued.
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));

  const std::vector<std::string> targets = camera_.targets();
  ASSERT_GE(targets.size(), 2u);
  EXPECT_EQ(targets[0], kGetAll);
  // The zone is reset to UTC under the names the camera has, the clock points at this host, and the new-style
  // digital input gets its default (the dotted output name gets none).
  EXPECT_EQ(targets[1],
            "/cgi-bin/admin/setparam.cgi?system_timezone=0&system_ntp=127.0.0.1&system_updateinterval=3600&"
            "system_daylight_enable=0&system_time=auto&system_date=auto&di_i0_normalstate=high");
  // The line breaks on both sides make this match a whole header line, not a part of a longer one.
  EXPECT_NE(camera_.heads()[0].find("\r\nAuthorization: Basic " + Base64EncodeString("root:secret") + "\r\n"),
            std::string::npos);

  CDevice& device = Camera();
  EXPECT_TRUE(device.parameters_known());
  EXPECT_EQ(device.model_name(), "IP8362");
  EXPECT_EQ(device.video_channel_count(), 1u);
  ASSERT_EQ(device.inputs().size(), 3u);
  for (std::uint32_t stream = 0; stream < 3; ++stream) {
    const corvane::CInput& input = *device.inputs()[stream];
    EXPECT_EQ(input.channel, 0u);
    EXPECT_EQ(input.streamIndex, stream);
    EXPECT_EQ(input.channelBase, 0u);
    EXPECT_EQ(input.multiChannel, 0);
    const FakeInputImpl* fake = FakeInputImpls::Of(input);
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(fake->kind, InputImplKind::kRtsp);
    EXPECT_EQ(fake->last_model, "IP8362");
  }
  EXPECT_EQ(LogsWith("Identified camera"),
            std::vector<std::string>{
                "Device(127.0.0.1): Identified camera - IP8362, MAC 0002D1AABBCC, FW IP8362-VVTK-0100a."});
  // The name was not in the configuration; it can reach the description only through the camera's
  // answer.
  ASSERT_FALSE(Descriptions().empty());
  EXPECT_NE(Descriptions().back().find("Name=\"IP8362\""), std::string::npos);
  // The first success is reported: the stored status starts unknown.
  const std::vector<std::string> events = host_.Documents(kHostRecordEvent);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.front().find("Status=\"0\""), std::string::npos) << events.front();
}

TEST_F(CameraDeviceTest, ARefusedRequestRestartsTheConnectionBehindItsWindow) {
  camera_.SetAnswers({{"/", 401, ""}});
  ConfigureCamera();
  ASSERT_TRUE(PumpUntil([&] { return !LogsWith("HTTP response failure").empty(); }));
  const std::string name = "Device(127.0.0.1:" + std::to_string(camera_.port()) + ")";
  EXPECT_EQ(
      LogsWith("HTTP response failure"),
      std::vector<std::string>{name + ": HTTP response failure (401 - Unauthorized) - GET " + kGetAll + " HTTP/1.0."});
  const std::vector<std::string> events = host_.Documents(kHostRecordEvent);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("Status=\"401\""), std::string::npos);

  // One full re-read waits out the window; nothing more goes to the camera meanwhile.
  CDevice& device = Camera();
  ASSERT_EQ(device.queue().size(), 1u);
  EXPECT_TRUE(device.queue().front().starts_with(std::string("GET ") + kGetAll + " HTTP/1.0\r\n"));
  EXPECT_TRUE(device.AnySocketWithinConnectWindow());
  Pump(10);
  EXPECT_EQ(camera_.requests(), 1u);
}

// A connected stream keeps recording: a refused request reconnects it once, and the requests behind the
// refused one still go out.
TEST_F(CameraDeviceTest, AFailureWhileStreamingCountsOnceAndKeepsTheQueue) {
  ConfigureCamera();
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));
  CDevice& device = Camera();
  FakeInputImpl* stream0 = FakeInputImpls::Of(*device.inputs()[0]);
  ASSERT_NE(stream0, nullptr);
  // A connected first input changes how a failure is handled: the stream is reconnected and the
  // queue kept, where otherwise the queue is replaced by one full read behind a connect window.
  stream0->connected = true;

  camera_.SetAnswers({{"/cgi-bin/admin/setparam.cgi?refused", 401, ""}, {"/cgi-bin/", 200, ""}});
  // The parameter waits for the next SendRequest, which appends it: setparam.cgi goes out as
  // setparam.cgi?refused=1, the text the camera is told to refuse. The request after that one no
  // longer carries it.
  device.AddParam("refused", 1);
  device.SendRequest("GET /cgi-bin/admin/setparam.cgi");
  device.SendRequest("GET /cgi-bin/admin/setparam.cgi?after=1");
  // Requests go out in manager passes, not within SendRequest, so neither of the two is in this
  // count.
  const std::size_t before = camera_.requests();
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() == before + 2 && device.IsIdle(); }));
  Pump(5);

  EXPECT_EQ(stream0->reconnects, 1);
  EXPECT_EQ(camera_.targets().back(), "/cgi-bin/admin/setparam.cgi?after=1");
  EXPECT_EQ(LogsWith("HTTP response failure").size(), 1u);
  EXPECT_FALSE(device.AnySocketWithinConnectWindow());
  EXPECT_EQ(camera_.requests(), before + 2);
}

TEST_F(CameraDeviceTest, ASilentCameraTimesOutAfterThirtySeconds) {
  // Created before the device is configured so that the device's times come from it; the wait then
  // passes without real delay and to the exact second.
  corvane::clock::ManualClock clock(0, 1'700'000'000 * kSecond);
  camera_.SetSilent(true);
  ConfigureCamera();
  ASSERT_TRUE(
      PumpUntil([&] { return camera_.requests() == 1 && Camera().state() == CHTTPConfigConnection::State::kReading; }));
  // Remembered now, since the timeout sets the descriptor to -1 while the log line still names the
  // old one.
  const int descriptor = Camera().socket().descriptor;
  // 29 seconds are still within the limit; one more makes exactly 30, which already counts as a
  // timeout.
  clock.Advance(29 * kSecond);
  Pump(3);
  EXPECT_TRUE(LogsWith("Communication timeout").empty());

  clock.Advance(1 * kSecond);
  Pump(1);
  const std::string name = "Device(127.0.0.1:" + std::to_string(camera_.port()) + ")";
  EXPECT_EQ(LogsWith("Communication timeout"),
            std::vector<std::string>{name + ": Communication timeout (socket ID " + std::to_string(descriptor) + ")."});
  EXPECT_EQ(Camera().socket().descriptor, -1);
  EXPECT_TRUE(Camera().AnySocketWithinConnectWindow());
}

TEST_F(CameraDeviceTest, ARefusedConnectionIsASendFailureWithItsSocketError) {
  std::uint16_t closed_port = 0;
  {
    // This camera gets a port of its own and gives it up at the end of the block, so a later
    // connection to that port is refused.
    LoopbackCamera gone;
    closed_port = gone.port();
  }
  Configure(
      DevicesDocument("<Device Number=\"1\" ipAddress=\"127.0.0.1\" Port=\"" + std::to_string(closed_port) + "\"/>"));
  ASSERT_TRUE(PumpUntil([&] { return !LogsWith("failure").empty() || !LogsWith("connect error").empty(); }));
  const std::vector<std::string> failures = LogsWith("(socket ID");
  ASSERT_EQ(failures.size(), 1u);
  // 111 is ECONNREFUSED on Linux; the event reports the same error under its Winsock number,
  // 10061.
  EXPECT_NE(failures[0].find(" error 111)."), std::string::npos) << failures[0];
  const std::vector<std::string> events = host_.Documents(kHostRecordEvent);
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().find("Status=\"10061\""), std::string::npos) << events.back();
  EXPECT_TRUE(Camera().AnySocketWithinConnectWindow());
}

TEST_F(CameraDeviceTest, AConnectedStreamZeroInputOnlyReconnects) {
  ConfigureCamera();
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));
  CDevice& device = Camera();
  FakeInputImpl* stream0 = FakeInputImpls::Of(*device.inputs()[0]);
  FakeInputImpl* stream1 = FakeInputImpls::Of(*device.inputs()[1]);
  ASSERT_NE(stream1, nullptr);

  stream1->connected = true;  // not the first input of stream 0: does not count
  // With the first input not connected this becomes a full read: it drops the implementations,
  // queues one request and opens a connect window.
  device.RequestParameters(0);
  EXPECT_EQ(device.queue().size(), 1u);
  EXPECT_EQ(FakeInputImpls::Of(*device.inputs()[1]), nullptr);  // every input lost its implementation
  // Otherwise the read would wait out the window, and the passes below could run out first.
  device.ClearConnectWindow();

  ASSERT_NE(stream0, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return FakeInputImpls::Of(*device.inputs()[0]) != nullptr && device.IsIdle(); }));
  // Identification made new implementations, so the pointer taken at the start no longer belongs
  // to the input.
  stream0 = FakeInputImpls::Of(*device.inputs()[0]);
  stream0->connected = true;
  // Now input 0 is connected: the call only reconnects it, queues nothing and leaves the
  // implementation in place.
  device.RequestParameters(0);
  EXPECT_EQ(stream0->reconnects, 1);
  EXPECT_TRUE(device.IsIdle());
  EXPECT_EQ(FakeInputImpls::Of(*device.inputs()[0]), stream0);
}

TEST_F(CameraDeviceTest, ANewDeviceSelectsNothingAndADisabledOneOnlyServesItsInputs) {
  CDevice device(3);
  SelectSets sets;
  sets.Clear(-1);
  // The result is the highest descriptor added, with -1 for none.
  EXPECT_EQ(device.AddDescriptors(sets.read(), sets.write(), sets.except()), -1);

  ConfigureCamera();
  ASSERT_TRUE(PumpUntil([&] { return camera_.requests() >= 2 && Camera().IsIdle(); }));
  FakeInputImpl* fake = FakeInputImpls::Of(*Camera().inputs()[0]);
  ASSERT_NE(fake, nullptr);
  // Well above the sockets a small test opens, so it comes back as the highest if the fake is
  // asked at all.
  fake->descriptor = 1000;
  sets.Clear(-1);
  EXPECT_EQ(Camera().AddDescriptors(sets.read(), sets.write(), sets.except()), 1000);

  // A disabled device: the implementations are dropped; give one back to see what the device still does.
  ConfigureCamera("Enabled=\"0\"");
  EXPECT_FALSE(Camera().enabled());
  EXPECT_EQ(FakeInputImpls::Of(*Camera().inputs()[0]), nullptr);
  ASSERT_FALSE(fake->disconnects.empty());
  EXPECT_FALSE(fake->disconnects.back());
  // Put in by hand, because a disabled device has no implementation left that could show whether
  // it is still called.
  boost::shared_ptr<FakeInputImpl> spare(new FakeInputImpl(*Camera().inputs()[0], InputImplKind::kRtsp));
  Camera().inputs()[0]->impl = spare;
  const std::size_t requests = camera_.requests();
  Pump(5);
  EXPECT_EQ(spare->prepare_calls, 0);
  EXPECT_EQ(spare->services, 0);
  EXPECT_EQ(spare->handle_calls, 0);  // no select pass served anything: nothing was selected
  sets.Clear(-1);
  EXPECT_EQ(Camera().AddDescriptors(sets.read(), sets.write(), sets.except()), -1);
  // Called directly, the disabled device still passes the sets on to its inputs, although it
  // selected nothing for them and the manager's five passes did not get that far.
  Camera().HandleDescriptors(sets.read(), sets.write(), sets.except());
  EXPECT_EQ(spare->handle_calls, 1);
  EXPECT_EQ(camera_.requests(), requests);
}

}  // namespace
}  // namespace corvane::test
