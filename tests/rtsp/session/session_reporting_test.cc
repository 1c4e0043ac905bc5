// The last-error record and what lands in it, the transports by scheme and the 404 fallback, the client
// registry, and reply handlers that arrive for a client the driver has let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/clock.h"
#include "platform/media/transport/rtsp_client.h"
#include "rtsp/session/test_driver.h"
#include "support/loopback_http_server.h"

namespace corvane::test {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

TEST(SessionReportTest, TextIsStepAndDetailOrStepAndCode) {
  struct Case {
    std::uint32_t code;
    const char* step;
    const char* detail;
    const char* text;
  };
  const Case cases[] = {
      {404, "RTSP DESCRIBE", nullptr, "RTSP DESCRIBE error code 404"},
      {404, "RTSP DESCRIBE", "", "RTSP DESCRIBE error code 404"},
      {static_cast<std::uint32_t>(-1), "RTSP AFTER SETUP", nullptr, "RTSP AFTER SETUP error code -1"},
      {2004, "ClientDataProc", "No bytes in frame", "ClientDataProc: No bytes in frame"},
  };
  for (const Case& c : cases) {
    TestDriver driver;
    driver.SetLastError(c.code, c.step, c.detail);
    EXPECT_EQ(driver.last_error().code, c.code);
    EXPECT_EQ(driver.last_error().text, c.text);
  }
}

TEST(SessionReportTest, OneSlotTheLastReportWinsAndTakingEmptiesIt) {
  TestDriver driver;
  driver.SetLastError(2002, "first", "one");
  driver.SetLastError(461, "second", "two");
  const SessionError taken = driver.TakeLastError();
  EXPECT_EQ(taken.code, 461u);
  EXPECT_EQ(taken.text, "second: two");
  EXPECT_EQ(driver.last_error().code, 0u);
  EXPECT_EQ(driver.last_error().text, "");
}

TEST(SessionReportTest, WarningsAre2001To2004AndEveryOtherNonZeroCodeIsAnError) {
  struct Case {
    std::int64_t code;
    bool warning;
    bool error;
  };
  const Case cases[] = {{0, false, false},   {2000, false, true}, {2001, true, false}, {2002, true, false},
                        {2003, true, false}, {2004, true, false}, {2005, false, true}, {-1, false, true},
                        {461, false, true},  {404, false, true},  {-111, false, true}};
  for (const Case& c : cases) {
    const auto code = static_cast<std::uint32_t>(c.code);
    EXPECT_EQ(DovraRtspCommandHandler::IsWarningCode(code), c.warning) << c.code;
    EXPECT_EQ(DovraRtspCommandHandler::IsErrorCode(code), c.error) << c.code;
  }
}

TEST(SessionReportTest, IdleMeansMoreThanTheSecondsSinceTheLastActivity) {
  clock::ManualClock clock(0, 1'700'000'000 * kNsPerSecond);
  TestDriver driver;
  driver.Aim(9);  // nothing listens there; Open stamps the activity all the same
  driver.Open();
  clock.Advance(10 * kNsPerSecond);
  EXPECT_FALSE(driver.IsIdleFor(10));
  clock.Advance(1);
  EXPECT_TRUE(driver.IsIdleFor(10));
  driver.OnConnectionStatus(transport::kConnecting, transport::kNoError);  // a status report is activity
  EXPECT_FALSE(driver.IsIdleFor(0));
}

TEST(SessionReportTest, FailedRepliesAreRecordedAndLeaveTheSessionWhereItWas) {
  struct Case {
    const char* method;
    int status;
    const char* reason;
    const char* text;
    SessionState state;
  };
  const Case cases[] = {
      {"OPTIONS", 403, "Forbidden", "RTSP OPTIONS: 403 Forbidden", SessionState::kOptionsSent},
      {"DESCRIBE", 404, "Not Found", "RTSP DESCRIBE: 404 Not Found", SessionState::kDescribeSent},
      {"PLAY", 454, "Session Not Found", "RTSP PLAY: 454 Session Not Found", SessionState::kPlaySent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ScriptedRtspServer camera;
    TestDriver driver;
    camera.SetSdp(Sdp(kVideoAndAudio));
    camera.SetReply(c.method, {c.status, c.reason});
    driver.Aim(camera.port());
    driver.Open();
    ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return driver.Reported(c.status); }));
    for (int pass = 0; pass < 5; ++pass) Pump(driver, &camera);
    EXPECT_EQ(driver.reports.back().text, c.text);
    EXPECT_TRUE(DovraRtspCommandHandler::IsErrorCode(driver.reports.back().code));
    EXPECT_EQ(driver.state(), c.state);
    EXPECT_TRUE(driver.HasSession());
    EXPECT_EQ(camera.methods().back(), c.method) << "nothing follows a refusal";
  }
}

TEST(SessionReportTest, ADescriptionWithoutStreamsEndsTheSessionQuietly) {
  ScriptedRtspServer camera;
  TestDriver driver;
  camera.SetSdp("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=empty\r\nt=0 0\r\n");
  driver.Aim(camera.port());
  driver.Open();
  ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return !driver.HasSession(); }));
  ASSERT_TRUE(PumpUntil(driver, &camera, [&] { return camera.methods().back() == "TEARDOWN"; }));
  EXPECT_TRUE(driver.reports.empty()) << testing::PrintToString(driver.ReportLines());
}

TEST(SessionConnectTest, TheSchemeChoosesTheTransportAndItsOptions) {
  struct Case {
    std::uint32_t scheme_type;
    const char* transport;
    const char* secure;  // "" when the option is absent
  };
  const Case cases[] = {
      {1, "StreamsockTransport", ""}, {3, "StreamsockTransport", ""}, {2, "GroupsockTransport", ""},
      {6, "CurlTransport", "false"},  {7, "CurlTransport", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme_type);
    TunnelBed bed;  // the tunnel's transfers need the plug-in loaded
    TestDriver driver;
    driver.Aim(9, c.scheme_type, "scheme");
    driver.stream_uri().user = "viewer";
    driver.stream_uri().password = "secret";
    driver.Open();
    ASSERT_TRUE(driver.HasSession());
    const auto& transport = driver.session_transport();
    ASSERT_NE(transport, nullptr);
    EXPECT_STREQ(transport->GetName(), c.transport);
    const transport::Options& options = transport->options();
    EXPECT_EQ(options.Get("IP"), "V4");
    EXPECT_EQ(options.Get("Protocol"), "tcp");
    EXPECT_EQ(options.Get("RBuffSize"), "50000");
    EXPECT_EQ(options.Get("http_version"), "1.1");
    EXPECT_EQ(options.Get("user_agent"), "RTPQuPlayer");
    EXPECT_EQ(options.Get("backchannel_audio"), "unsupported");
    EXPECT_EQ(options.Get("secure", ""), c.secure);
    EXPECT_EQ(transport->GetUri()->user, "viewer");
    EXPECT_EQ(TestDriver::RegisteredDriver(driver.rtsp_client()), &driver);
  }
}

TEST(SessionConnectTest, ATunnelAnswering404SendsEveryLaterConnectToPlainRtspOnPort554) {
  TunnelBed bed;
  LoopbackHttpServer camera({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
  TestDriver driver;
  driver.Aim(camera.port(), 6, "rtsph");
  driver.Open();
  ASSERT_STREQ(driver.session_transport()->GetName(), "CurlTransport");
  for (int pass = 0; pass < 200 && !driver.Reported(404); ++pass) bed.Pass(driver);

  // The refused GET comes through the error callback alone: that report is the failure.
  ASSERT_TRUE(driver.Reported(404)) << testing::PrintToString(driver.ReportLines());
  EXPECT_TRUE(driver.reports.back().text.starts_with("CurlTransport")) << driver.reports.back().text;
  EXPECT_TRUE(driver.uses_404_fallback());

  driver.ResetSession();
  driver.Open();
  ASSERT_TRUE(driver.HasSession());
  EXPECT_STREQ(driver.session_transport()->GetName(), "StreamsockTransport");
  const transport::ContentStreamUri* uri = driver.session_transport()->GetUri();
  EXPECT_EQ(uri->scheme_type, 1u);
  EXPECT_EQ(uri->scheme, "rtsp");
  EXPECT_EQ(uri->port_text, "554");
  EXPECT_EQ(uri->host, "127.0.0.1");
  EXPECT_EQ(driver.stream_uri().scheme_type, 6u) << "the owner's URI is left as it was";
  EXPECT_EQ(driver.stream_uri().port_text, std::to_string(camera.port()));
  driver.ResetSession();
}

TEST(SessionRegistryTest, ANewDriverOfTheSameStreamTakesOverAndTheOldOnesRepliesTouchNothing) {
  ScriptedRtspServer first_camera;
  ScriptedRtspServer second_camera;
  first_camera.SetSdp(Sdp(kVideoAndAudio));
  second_camera.SetSdp(Sdp(kVideoAndAudio));
  TestDriver old_driver(3, 1, 0);
  TestDriver other_stream(3, 1, 1);
  TestDriver new_driver(3, 1, 0);
  old_driver.Aim(first_camera.port());
  other_stream.Aim(9);  // a stream of its own, never answered
  new_driver.Aim(second_camera.port());
  old_driver.Open();
  other_stream.Open();
  transport::TransportRTSPClient* old_client = old_driver.rtsp_client();
  ASSERT_EQ(TestDriver::RegisteredDriver(old_client), &old_driver);

  new_driver.Open();
  EXPECT_EQ(TestDriver::RegisteredDriver(old_client), nullptr) << "the stale entry of the same stream went";
  EXPECT_EQ(TestDriver::RegisteredDriver(new_driver.rtsp_client()), &new_driver);
  EXPECT_EQ(TestDriver::RegisteredDriver(other_stream.rtsp_client()), &other_stream);

  // The old client still runs: its OPTIONS goes out and is answered, and the reply finds no driver.
  ASSERT_TRUE(PumpUntil(old_driver, &first_camera, [&] { return first_camera.requests().size() == 1; }));
  for (int pass = 0; pass < 10; ++pass) Pump(old_driver, &first_camera);
  EXPECT_EQ(first_camera.methods(), std::vector<std::string>{"OPTIONS"});
  EXPECT_EQ(old_driver.responses_ok, 0);
  EXPECT_EQ(old_driver.state(), SessionState::kOptionsSent);

  EXPECT_TRUE(PumpUntil(new_driver, &second_camera, [&] { return new_driver.plays_answered == 1; }));
}

TEST(SessionRegistryTest, RepliesForALetGoClientFreeTheirTextAndTouchNothing) {
  ScriptedRtspServer camera;
  TestDriver driver;
  camera.SetSdp(Sdp(kVideoAndAudio));
  driver.Aim(camera.port());
  ASSERT_TRUE(OpenAndPlay(driver, camera));
  transport::TransportRTSPClient* gone = driver.rtsp_client();
  driver.CloseSession();
  driver.reports.clear();
  const int oks = driver.responses_ok;

  using Handler = void (*)(transport::TransportRTSPClient*, int, char*);
  const Handler handlers[] = {&TestDriver::OnOptionsResponse, &TestDriver::OnDescribeResponse,
                              &TestDriver::OnSetupResponse, &TestDriver::OnPlayResponse,
                              &TestDriver::OnTeardownResponse};
  for (const Handler handler : handlers) {
    for (const int code : {0, 461, 404}) {
      char* text = new char[32];
      std::snprintf(text, 32, "%s", "RTSP/1.0 200 OK");
      handler(gone, code, text);  // frees the text, never looks at the client
      handler(nullptr, code, nullptr);
    }
  }
  driver.DrainReport();
  EXPECT_TRUE(driver.reports.empty());
  EXPECT_EQ(driver.responses_ok, oks);
  EXPECT_EQ(driver.state(), SessionState::kNoSession);
  EXPECT_FALSE(driver.HasSession());
}

}  // namespace
}  // namespace corvane::test
