// The driver against GStreamer's RTSP server over real sessions, with the system's own H.264 handler: encoded
// pictures come out of OnVideoFrame as Annex-B access units, starting at a key frame that carries its
// parameter sets. Over RTSP on TCP, and through the HTTP tunnel, whose first request waits for the tunnel
// and goes out on the pass after it connected.
#include <gtest/gtest.h>

#include <chrono>

#include "rtsp/session/test_driver.h"
#include "support/gst_rtsp_server.h"

namespace corvane::test {
namespace {

constexpr char kLiveH264[] =
    "/live=launch:( videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 "
    "! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=15 bframes=0 "
    "! rtph264pay name=pay0 pt=96 config-interval=1 )";
constexpr std::size_t kFramesWanted = 20;

bool StartsWithStartCode(const Bytes& frame) {
  return frame.size() > 4 && frame[0] == 0 && frame[1] == 0 && frame[2] == 0 && frame[3] == 1;
}

struct Carrier {
  const char* name;
  std::uint32_t scheme_type;
  const char* scheme;
};

class GstSessionTest : public ::testing::TestWithParam<Carrier> {};

TEST_P(GstSessionTest, H264PicturesArriveThroughOnVideoFrame) {
  if (const std::string why = GstRtspServer::Unavailable(); !why.empty()) GTEST_FAIL() << why;
  GstRtspServer::Options options;
  options.mounts = {kLiveH264};
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();

  TunnelBed bed;
  TestDriver driver;
  driver.real_handlers = true;
  driver.width = 320;
  driver.height = 240;
  driver.Aim(server.port(), GetParam().scheme_type, GetParam().scheme);
  driver.stream_uri().path = "live";
  driver.Open();
  std::vector<SessionState> states = {driver.state()};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (driver.video_frames.size() < kFramesWanted && std::chrono::steady_clock::now() < limit) {
    bed.Pass(driver);
    if (states.back() != driver.state()) states.push_back(driver.state());
  }

  ASSERT_GE(driver.video_frames.size(), kFramesWanted) << testing::PrintToString(driver.ReportLines()) << server.Log();
  // OPTIONS waited for the connection, went out on the pass after it came up, and the session went on.
  EXPECT_EQ(states, (std::vector<SessionState>{SessionState::kOptionsSent, SessionState::kTransportBack,
                                               SessionState::kOptionsSent, SessionState::kDescribeSent,
                                               SessionState::kSetupSent, SessionState::kPlaySent}));
  const TestDriver::VideoFrame& first = driver.video_frames.front();
  EXPECT_EQ(first.type, 1) << "delivery starts at a key frame";
  ASSERT_TRUE(StartsWithStartCode(first.bytes));
  EXPECT_EQ(first.bytes[4] & 0x1F, 7) << "the SPS leads the key frame";
  int key_frames = 0;
  for (const TestDriver::VideoFrame& frame : driver.video_frames) {
    EXPECT_EQ(frame.codec, 7u);
    EXPECT_TRUE(StartsWithStartCode(frame.bytes));
    EXPECT_TRUE(frame.type == 1 || frame.type == 2) << int{frame.type};
    key_frames += frame.type == 1;
  }
  EXPECT_GE(key_frames, 1);
  for (const SessionError& report : driver.reports) {
    EXPECT_FALSE(DovraRtspCommandHandler::IsErrorCode(report.code)) << report.text;
  }
  driver.ResetSession();
}

INSTANTIATE_TEST_SUITE_P(Carriers, GstSessionTest,
                         ::testing::Values(Carrier{"RtspOverTcp", 1, "rtsp"}, Carrier{"HttpTunnel", 6, "rtsph"}),
                         [](const ::testing::TestParamInfo<Carrier>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test
