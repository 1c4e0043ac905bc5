// When the input opens its session, how it drops it, and how it paces new attempts. The camera is a
// loopback listener that accepts and never answers, so a session exists but never delivers video unless the
// test hands the input a frame itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/select/select_sets.h"
#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

// A TCP listener on 127.0.0.1 that never accepts: connections wait in its backlog.
class SilentCamera {
 public:
  SilentCamera() {
    descriptor_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    EXPECT_EQ(bind(descriptor_, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(listen(descriptor_, 8), 0);
    EXPECT_EQ(getsockname(descriptor_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentCamera() { close(descriptor_); }
  SilentCamera(const SilentCamera&) = delete;
  SilentCamera& operator=(const SilentCamera&) = delete;

  std::string port() const { return std::to_string(port_); }

 private:
  int descriptor_ = -1;
  std::uint16_t port_ = 0;
};

class LifecycleTest : public RtspInputTest {
 protected:
  CRtspInputImpl& MakeReady(std::uint32_t channel = 0, std::uint32_t stream = 0) {
    return Make(channel, stream, CameraAnswer({{"network_rtsp_port", camera.port()}}));
  }
  // One loop pass in which select finds nothing ready; PrepareSelect's result.
  int Pass(CRtspInputImpl& impl) {
    const int highest = impl.PrepareSelect(sets.read(), sets.write(), sets.except());
    sets.Clear(highest);
    impl.HandleSelect(sets.read(), sets.write(), sets.except());
    return highest;
  }
  void Seconds(int seconds) { AdvanceMs(std::int64_t{seconds} * 1000); }
  int Opened() const {
    int count = 0;
    for (const std::string& line : host.Logs())
      if (line.rfind("Opening ", 0) == 0) ++count;
    return count;
  }

  SilentCamera camera;
  SelectSets sets;
};

TEST_F(LifecycleTest, OpensOnceReadyAndBacksOffWhileNoVideoComes) {
  CRtspInputImpl& impl = MakeReady();
  EXPECT_GE(Pass(impl), 0);
  ASSERT_TRUE(impl.HasSession());
  EXPECT_EQ(Opened(), 1);
  const transport::ContentStreamFragmentUri& uri = impl.stream_uri();
  EXPECT_EQ(uri.scheme, "rtsp");
  EXPECT_EQ(uri.scheme_type, transport::KoContentStreamUri::kSchemeRtspTcp);
  EXPECT_EQ(uri.host, "127.0.0.1");
  EXPECT_EQ(uri.port_text, camera.port());
  EXPECT_EQ(uri.path, "live1.sdp");
  EXPECT_EQ(impl.user_agent(), "RTPQuPlayer");
  EXPECT_TRUE(impl.extension_data());
  EXPECT_FALSE(impl.skip_audio());

  Seconds(9);
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
  Seconds(1);  // 10 s without video
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  EXPECT_FALSE(Logged("timeout"));

  // The second attempt of a session that never delivered video waits 15 s from the first.
  Seconds(4);
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  Seconds(1);
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
  EXPECT_EQ(Opened(), 2);

  // Disconnect starts the pacing afresh.
  impl.Disconnect(false);
  EXPECT_FALSE(impl.HasSession());
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
}

TEST_F(LifecycleTest, InputsThatStayClosed) {
  const auto never_opens = [this](CRtspInputImpl& impl, const char* name) {
    for (int pass = 0; pass < 3; ++pass) {
      EXPECT_EQ(Pass(impl), -1) << name;
      Seconds(20);
    }
    EXPECT_FALSE(impl.HasSession()) << name;
  };
  // A channel's second stream, not configured by the host.
  CRtspInputImpl& second = MakeReady(0, 1);
  EXPECT_TRUE(second.skip_audio());
  never_opens(second, "an unconfigured second stream");
  Input(0, 1).configured = 1;
  Pass(second);
  EXPECT_TRUE(second.HasSession());

  // A camera whose setup could not be read.
  CRtspInputImpl& unread = Make(1, 0, CameraAnswer({{"network_rtsp_port", camera.port()}}));
  EXPECT_FALSE(unread.ready());
  never_opens(unread, "setup not read");

  // A disabled input.
  CRtspInputImpl& first = MakeReady();
  Input().enabled = 0;
  never_opens(first, "disabled");
  Input().enabled = 1;

  // A device without an address.
  device.address_options().Parse("");
  never_opens(first, "no address");
}

TEST_F(LifecycleTest, AConnectedSessionWithoutVideoFor10sIsDroppedAndReopenedAtOnce) {
  CRtspInputImpl& impl = MakeReady();
  Pass(impl);
  DeliverVideo(impl, "frame");
  ASSERT_TRUE(impl.IsConnected());
  Seconds(5);
  DeliverVideo(impl, "frame");
  Seconds(9);
  Pass(impl);
  EXPECT_TRUE(impl.IsConnected());
  host.Clear();
  Seconds(1);
  impl.HandleSelect(sets.read(), sets.write(), sets.except());
  EXPECT_FALSE(impl.IsConnected());
  EXPECT_FALSE(impl.HasSession());
  EXPECT_TRUE(Logged(": RTSP Connection timeout detected. Attempting to reconnect"));
  EXPECT_TRUE(Logged(" not connected"));
  EXPECT_TRUE(Logged(" Context 0 is NOT connected."));
  ASSERT_FALSE(Events().empty());
  EXPECT_NE(Events()[0].find("Connected=\"0\""), std::string::npos) << Events()[0];
  EXPECT_NE(Events()[0].find("Status=\"1\""), std::string::npos) << Events()[0];
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
}

TEST_F(LifecycleTest, AnInputDisabledWhileStreamingGetsNoDescriptors) {
  CRtspInputImpl& impl = MakeReady();
  Pass(impl);
  DeliverVideo(impl, "frame");
  Input().enabled = 0;
  EXPECT_EQ(Pass(impl), -1);
  EXPECT_TRUE(impl.HasSession());
  Seconds(10);
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  EXPECT_TRUE(Logged("RTSP Connection timeout detected"));

  // One that never delivered video is dropped by the select pass's own supervision.
  Input().enabled = 1;
  Seconds(20);
  Pass(impl);
  ASSERT_TRUE(impl.HasSession());
  Input().enabled = 0;
  Seconds(10);
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  EXPECT_TRUE(Logged(": media session timeout."));
}

// A host change that needs a restart holds the stream closed until the camera has taken it.
TEST_F(LifecycleTest, ARestartWaitsForTheCameraAndTheDelay) {
  CInput& input = Input();
  CRtspInputImpl& impl = MakeReady();
  Pass(impl);
  DeliverVideo(impl, "frame");
  const auto host_change = [&] {
    input.restartRequested = 1;
    input.restartDelayMs = 3000;
    device.AddParam("videoin_c0_s0_h264_maxframe", 10);
    device.SendRequest(CHTTPConfigConnection::kSetParameters);
    input.Disconnect(false);
  };

  // The camera names the codec in its answer: the stream opens once the delay has passed.
  host_change();
  EXPECT_FALSE(impl.HasSession());
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  impl.Configure(&device, {{"videoin_c0_s0_codectype", "h264"}}, nullptr, "IP8131");
  EXPECT_EQ(input.restartRequested, 0);
  Seconds(2);
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  Seconds(1);
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
  DeliverVideo(impl, "frame");

  // The camera answers without naming either: the stream opens once the camera has answered everything
  // queued and the delay has passed.
  host_change();
  impl.Configure(&device, {{"videoin_c0_s0_h264_maxframe", "10"}}, nullptr, "IP8131");
  Seconds(5);
  Pass(impl);
  EXPECT_FALSE(impl.HasSession());
  EXPECT_EQ(input.restartRequested, 1);
  device.Restart();  // stands for the camera's answers to what was queued
  Pass(impl);
  EXPECT_TRUE(impl.HasSession());
  EXPECT_EQ(input.restartRequested, 0);
}

TEST_F(LifecycleTest, DeviceOptions) {
  const struct Case {
    const char* options;
    bool verify_tls;
    std::uint32_t scheme;
    bool session;
  } cases[] = {
      {"", true, transport::KoContentStreamUri::kSchemeRtspTcp, true},
      {"#verify_tls=off", false, transport::KoContentStreamUri::kSchemeRtspTcp, true},
      {"#verify_tls=0&transport=tcp", false, transport::KoContentStreamUri::kSchemeRtspTcp, true},
      {"#verify_tls=false&transport=udp", false, transport::KoContentStreamUri::kSchemeRtspUdp, true},
      {"#verify_tls=on&transport=rtsp", true, transport::KoContentStreamUri::kSchemeRtsp, true},
      {"#transport=carrier pigeon", true, transport::KoContentStreamUri::kSchemeUnknown, false},
  };
  for (const Case& c : cases) {
    device.address_options().Parse(std::string("127.0.0.1") + c.options);
    CRtspInputImpl& impl = MakeReady();
    EXPECT_EQ(impl.tls_verification(), c.verify_tls) << c.options;
    Pass(impl);
    EXPECT_EQ(impl.stream_uri().scheme_type, c.scheme) << c.options;
    EXPECT_EQ(impl.HasSession(), c.session) << c.options;
    Input().SetCredentials("", "", 80);  // a new implementation for the next case
  }
}

}  // namespace
}  // namespace corvane::rtsp_input_test
