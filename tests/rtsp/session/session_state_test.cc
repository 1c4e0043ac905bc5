// The driver's state machine against a scripted camera: OPTIONS, DESCRIBE, SETUP and PLAY in order, the
// transport's status reports, and the ways a session ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/media/transport/rtsp_client.h"
#include "rtsp/session/test_driver.h"

namespace corvane::test {
namespace {

using State = SessionState;

long Count(const ScriptedRtspServer& camera, const std::string& method) {
  const std::vector<std::string> methods = camera.methods();
  return std::count(methods.begin(), methods.end(), method);
}

class SessionStateTest : public ::testing::Test {
 protected:
  SessionStateTest() {
    camera_.SetSdp(Sdp(kVideoAndAudio));
    driver_.Aim(camera_.port());
  }

  // Open, then passes until the PLAY reply has come; the states seen after each pass, repeats left out.
  std::vector<State> OpenAndPlay() {
    std::vector<State> states;
    driver_.Open();
    states.push_back(driver_.state());
    // responses_ok runs on for the driver's whole life, so a second call on the same driver must
    // wait for five more than it finds. The state could not serve as the signal: after a teardown
    // it still reads kPlaySent from the session before.
    const int oks_before = driver_.responses_ok;
    // Five replies make a full start with the two-track description: OPTIONS, DESCRIBE, SETUP
    // twice, PLAY. After 400 passes the loop gives up without failing, so callers have to check
    // the state or the counters themselves.
    for (int pass = 0; pass < 400 && driver_.responses_ok < oks_before + 5; ++pass) {
      Pump(driver_, &camera_);
      // States are sampled after whole passes: one entered and left within a single pass would not
      // show, and the two SETUPs leave a single kSetupSent.
      if (states.back() != driver_.state()) states.push_back(driver_.state());
    }
    return states;
  }

  // Declared before the driver and so destroyed after it: the driver still has its camera when it
  // goes down.
  ScriptedRtspServer camera_;
  TestDriver driver_;
};

TEST_F(SessionStateTest, WalksOptionsDescribeSetupsAndPlayInOrder) {
  const std::vector<State> states = OpenAndPlay();

  // 3: the connection came up with OPTIONS waiting for it, and the next pass sent it.
  EXPECT_EQ(states, (std::vector<State>{State::kOptionsSent, State::kTransportBack, State::kOptionsSent,
                                        State::kDescribeSent, State::kSetupSent, State::kPlaySent}));
  EXPECT_EQ(camera_.methods(), (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY"}));
  EXPECT_EQ(driver_.responses_ok, 5);
  const auto& requests = camera_.requests();
  // Stops here on a short list, because the indexes up to 4 below would read past its end.
  ASSERT_EQ(requests.size(), 5u);
  for (const auto& request : requests) EXPECT_EQ(request.headers.at("User-Agent"), "RTPQuPlayer") << request.method;
  EXPECT_EQ(requests[0].uri, "rtsp://127.0.0.1:" + std::to_string(camera_.port()) + "/stream");
  EXPECT_TRUE(requests[2].uri.ends_with("/track0")) << requests[2].uri;
  EXPECT_NE(requests[2].headers.at("Transport").find("RTP/AVP/TCP;unicast;interleaved=0-1"), std::string::npos);
  EXPECT_TRUE(requests[3].uri.ends_with("/track1")) << requests[3].uri;
  EXPECT_NE(requests[3].headers.at("Transport").find("interleaved=2-3"), std::string::npos);
  EXPECT_EQ(requests[4].headers.count("Session"), 1u);
  EXPECT_NE(driver_.video_subsession(), nullptr);
  EXPECT_NE(driver_.audio_subsession(), nullptr);
  // Comparing the whole list shows that the size report is the only one in a clean start.
  EXPECT_EQ(driver_.ReportLines(),
            (std::vector<std::string>{"2002 HandleRtspSetupState: Using 640x480, Video buffer initial size set to "
                                      "262144"}));
}

TEST_F(SessionStateTest, ConnectionBackWithNothingPendingFinishesAndThenCloses) {
  OpenAndPlay();
  ASSERT_EQ(driver_.state(), State::kPlaySent);

  // Called by hand, as the transport would on a reconnect. All five replies are in, so no request
  // is pending and there is nothing to resend.
  driver_.OnConnectionStatus(transport::kConnected, transport::kNoError);
  EXPECT_EQ(driver_.state(), State::kTransportBack);
  // The end takes two passes: the first moves to kFinished and keeps the session, the second
  // closes it. Neither puts a descriptor in the sets, hence -1 both times.
  EXPECT_EQ(Pump(driver_, &camera_), -1);
  EXPECT_EQ(driver_.state(), State::kFinished);
  EXPECT_TRUE(driver_.HasSession());
  EXPECT_EQ(Pump(driver_, &camera_), -1);
  EXPECT_EQ(driver_.state(), State::kNoSession);
  EXPECT_FALSE(driver_.HasSession());
  // Spare passes give a TEARDOWN time to reach the camera, had one been sent; without them the
  // count of 0 would prove little.
  for (int pass = 0; pass < 5; ++pass) Pump(driver_, &camera_);
  EXPECT_EQ(Count(camera_, "TEARDOWN"), 0) << "closed, not torn down";
}

TEST_F(SessionStateTest, ConnectionBackWithRequestsPendingSendsThemOnTheNextPass) {
  driver_.Open();
  ASSERT_TRUE(driver_.rtsp_client()->PendingRequests()) << "OPTIONS waits for the connection";
  ASSERT_TRUE(PumpUntil(driver_, &camera_, [&] { return driver_.state() == State::kTransportBack; }));
  EXPECT_TRUE(camera_.requests().empty());

  EXPECT_EQ(Pump(driver_, &camera_), -1) << "the pass that resumes adds no descriptors";
  EXPECT_EQ(driver_.state(), State::kOptionsSent);
  EXPECT_FALSE(driver_.rtsp_client()->PendingRequests());
  ASSERT_TRUE(PumpUntil(driver_, &camera_, [&] { return !camera_.requests().empty(); }));
  EXPECT_EQ(camera_.methods().front(), "OPTIONS");
}

TEST_F(SessionStateTest, AConnectionThatComesBackAfterTheSessionEndedStartsNothing) {
  OpenAndPlay();
  driver_.OnConnectionStatus(transport::kConnected, transport::kNoError);
  driver_.ResetSession();  // the owner drops the session in the same pass
  // The reset has to overrule the kTransportBack set just before, or this pass would still act on
  // it.
  EXPECT_EQ(Pump(driver_, &camera_), -1);
  EXPECT_EQ(driver_.state(), State::kNoSession);
  EXPECT_FALSE(driver_.HasSession()) << "no session the owner did not open";

  driver_.OnConnectionStatus(transport::kConnected, transport::kNoError);  // the old transport, once more
  EXPECT_EQ(driver_.state(), State::kNoSession);
}

TEST_F(SessionStateTest, OtherStatusReportsMoveOnlyToOneOrNowhere) {
  OpenAndPlay();
  // The reports that must change nothing come first, so each is tried from kPlaySent;
  // kNotConnected, the one that moves the state, has to be last.
  driver_.OnConnectionStatus(transport::kConnectionFailed, transport::kClosed);
  EXPECT_EQ(driver_.state(), State::kPlaySent);
  driver_.OnConnectionStatus(transport::kConnecting, transport::kNoError);
  EXPECT_EQ(driver_.state(), State::kPlaySent);
  driver_.OnConnectionStatus(transport::kNotConnected, transport::kNoError);
  EXPECT_EQ(driver_.state(), State::kTransportRetrying);
}

TEST_F(SessionStateTest, StartOnALiveSessionTearsItDownAndTheNextStartConnectsAgain) {
  OpenAndPlay();
  // Kept as a key for the registry: after the teardown the test asks with it but does not use the
  // client behind it.
  transport::TransportRTSPClient* first = driver_.rtsp_client();
  ASSERT_EQ(TestDriver::RegisteredDriver(first), &driver_);

  driver_.Start();
  EXPECT_FALSE(driver_.HasSession());
  EXPECT_EQ(driver_.state(), State::kPlaySent) << "a teardown leaves the state";
  EXPECT_EQ(TestDriver::RegisteredDriver(first), nullptr);
  EXPECT_EQ(driver_.video_subsession(), nullptr);
  // The request arrives although the session is already gone from the driver, and takes further
  // passes to do so. back() is valid because the first start left requests in the list.
  ASSERT_TRUE(PumpUntil(driver_, &camera_, [&] { return camera_.methods().back() == "TEARDOWN"; }));
  EXPECT_EQ(camera_.requests().back().headers.count("Session"), 1u);

  const std::vector<State> states = OpenAndPlay();
  EXPECT_EQ(states.back(), State::kPlaySent);
  EXPECT_EQ(TestDriver::RegisteredDriver(driver_.rtsp_client()), &driver_);
}

TEST_F(SessionStateTest, CloseSessionLeavesNoRegistrationBehind) {
  OpenAndPlay();
  transport::TransportRTSPClient* first = driver_.rtsp_client();
  driver_.CloseSession();
  EXPECT_EQ(driver_.state(), State::kNoSession);
  EXPECT_EQ(TestDriver::RegisteredDriver(first), nullptr);
  EXPECT_EQ(driver_.video_buffer().GetCapacity(), 0u) << "media storage is let go";
  EXPECT_EQ(driver_.audio_buffer().GetCapacity(), 0u);

  OpenAndPlay();
  EXPECT_EQ(TestDriver::RegisteredDriver(driver_.rtsp_client()), &driver_);
}

// Each way of ending has to cope with a driver that holds no session; the pass afterwards shows
// that none of them left a descriptor to wait on.
TEST(SessionStateWithoutCamera, EndingANeverConnectedDriverDoesNothing) {
  TestDriver driver;
  driver.Teardown();
  driver.CloseSession();
  driver.ResetSession();
  EXPECT_EQ(driver.state(), State::kNoSession);
  EXPECT_FALSE(driver.HasSession());
  EXPECT_EQ(Pump(driver), -1);
}

// The other tests aim with scheme type 3. These values give no transport, so Open creates no
// session, and it does so silently, with no report for the owner.
TEST(SessionStateWithoutCamera, ASchemeWithoutTransportNeverLeavesStateZero) {
  for (const std::uint32_t scheme : {0u, 4u, 5u, 8u, 99u}) {
    TestDriver driver;
    driver.Aim(554, scheme, "whatever");
    driver.Open();
    EXPECT_FALSE(driver.HasSession()) << scheme;
    EXPECT_EQ(driver.state(), State::kNoSession) << scheme;
    EXPECT_EQ(driver.session_transport(), nullptr) << scheme;
    EXPECT_EQ(Pump(driver), -1) << scheme;
    EXPECT_TRUE(driver.reports.empty()) << scheme;
  }
}

}  // namespace
}  // namespace corvane::test
