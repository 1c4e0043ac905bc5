// Live video through the real library: GStreamer's RTSP server plays a clip that FFmpeg made, the camera's
// answer points the plug-in at it, and what the host receives must decode in FFmpeg to the clip's own
// pictures, bit for bit, from a key frame on (host_judges.h says what else each record must carry). Every
// video format over each transport the host can choose: RTSP over TCP (the default), RTP over UDP, and the
// tunnels over HTTP and HTTPS, which reach the server on ports 80 and 443. Also a key frame larger than the
// plug-in's video buffer, and the HTTPS tunnel's check of the camera's certificate.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/host_judges.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/gst_rtsp_server.h"
#include "support/private_network.h"

namespace corvane::test::streaming {
namespace {

constexpr std::chrono::milliseconds kPlayLimit{30000};

class VideoStreaming : public ::testing::TestWithParam<std::tuple<VideoFormat, Transport>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(GstRtspServer::Unavailable(), "");
    const Transport transport = std::get<1>(GetParam());
    if (transport == Transport::kHttpTunnel || transport == Transport::kHttpsTunnel) {
      ASSERT_EQ(PrivateNetworkProblem(), "") << "the tunnels need ports 80 and 443 of a network of the test's own";
    }
  }
  WorkDir dir_;
};

TEST_P(VideoStreaming, DecodesToTheClip) {
  const auto& [format, transport] = GetParam();
  std::string error;
  const std::filesystem::path clip = e2e::MakeClip(format.clip, error);
  ASSERT_FALSE(clip.empty()) << error;
  GstRtspServer server(ServerOptions(transport, {"/clip=" + std::string(format.server_case) + ":" + clip.string()}));
  ASSERT_TRUE(server.ok()) << server.Log();
  const auto camera = StartStreamingCamera("current");
  ASSERT_TRUE(camera);
  PointStreamAt(*camera, 0, server.port(), "clip", format.codec_word);

  StreamingPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(plugin.Configure(ConfigDocument(DeviceElement(camera->http_port(), TransportOptions(transport)))));
  const std::size_t due = PicturesDue(format);
  const bool arrived = plugin.WaitForFrames(kHostRecordVideo, VideoAddress(0), due, kPlayLimit);
  plugin.Stop();

  const std::string context = PlayContext(plugin, server);
  EXPECT_TRUE(arrived) << plugin.FrameCount(kHostRecordVideo, VideoAddress(0)) << " of " << due << " pictures"
                       << context;
  EXPECT_EQ(plugin.Addresses(kHostRecordVideo), std::vector<std::uint32_t>{VideoAddress(0)}) << context;
  EXPECT_EQ(JudgeVideo(format, plugin.Frames(kHostRecordVideo, VideoAddress(0))), "")
      << format.name << " over the " << TransportName(transport) << context;
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoStreaming,
                         ::testing::Combine(::testing::ValuesIn(kVideoFormats),
                                            ::testing::Values(Transport::kTcp, Transport::kUdp, Transport::kHttpTunnel,
                                                              Transport::kHttpsTunnel)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "Over" +
                                  TransportSuffix(std::get<1>(info.param));
                         });

// A key frame of about 800 kB where the camera's answer says 320 x 240, for which the plug-in sizes its
// video buffer at 256 KiB: the cut payload is reported and not used, the buffer grows, and the payload,
// offered again, arrives whole with the pictures after it.
class LargeKeyFrame : public ::testing::TestWithParam<Transport> {
 protected:
  void SetUp() override { ASSERT_EQ(GstRtspServer::Unavailable(), ""); }
  WorkDir dir_;
};

TEST_P(LargeKeyFrame, ArrivesWholeInAGrownBuffer) {
  const VideoFormat& format = kH264BurstFormat;
  std::string error;
  const std::filesystem::path clip = e2e::MakeClip(format.clip, error);
  ASSERT_FALSE(clip.empty()) << error;
  GstRtspServer server(ServerOptions(GetParam(), {"/clip=h264:" + clip.string()}));
  ASSERT_TRUE(server.ok()) << server.Log();
  const auto camera = StartStreamingCamera("current");
  ASSERT_TRUE(camera);
  PointStreamAt(*camera, 0, server.port(), "clip", format.codec_word);
  ASSERT_TRUE(camera->SetParameter("videoin_c0_s0_resolution", "320x240"));

  StreamingPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(plugin.Configure(ConfigDocument(DeviceElement(camera->http_port(), TransportOptions(GetParam())))));
  const bool arrived = plugin.WaitForFrames(kHostRecordVideo, VideoAddress(0), PicturesDue(format), kPlayLimit);
  plugin.Stop();

  const std::string context = PlayContext(plugin, server);
  EXPECT_TRUE(arrived) << context;
  EXPECT_EQ(plugin.LogsContaining("Using 320x240, Video buffer initial size set to 262144.").size(), 1u) << context;
  // The report's text ends in a full stop, and the log line adds its own.
  const std::vector<std::string> grown = plugin.LogsContaining("IP9000 1: [2003] ClientDataProc: ");
  ASSERT_FALSE(grown.empty()) << context;
  std::smatch match;
  ASSERT_TRUE(std::regex_match(grown.front(), match,
                               std::regex("IP9000 1: \\[2003\\] ClientDataProc: ([0-9]+) byte frame exceeded max of "
                                          "([0-9]+) By ([0-9]+) Bytes, Buffer Increased\\.\\.")))
      << grown.front();
  EXPECT_EQ(std::stoul(match[2]), 262144u) << grown.front();
  EXPECT_EQ(std::stoul(match[1]), std::stoul(match[2]) + std::stoul(match[3])) << grown.front();
  EXPECT_EQ(JudgeVideo(format, plugin.Frames(kHostRecordVideo, VideoAddress(0))), "") << context;
}

INSTANTIATE_TEST_SUITE_P(Transports, LargeKeyFrame, ::testing::Values(Transport::kTcp, Transport::kUdp),
                         [](const auto& info) { return std::string(TransportSuffix(info.param)); });

// The HTTPS tunnel verifies the camera's certificate unless the camera's device option says otherwise: a
// self-signed one is refused, and no video comes.
TEST(HttpsTunnel, RefusesACertificateItCannotVerify) {
  ASSERT_EQ(GstRtspServer::Unavailable(), "");
  ASSERT_EQ(PrivateNetworkProblem(), "");
  WorkDir dir;
  const VideoFormat& format = kH264Format;
  std::string error;
  const std::filesystem::path clip = e2e::MakeClip(format.clip, error);
  ASSERT_FALSE(clip.empty()) << error;
  GstRtspServer server(
      ServerOptions(Transport::kHttpsTunnel, {"/clip=" + std::string(format.server_case) + ":" + clip.string()}));
  ASSERT_TRUE(server.ok()) << server.Log();
  const auto camera = StartStreamingCamera("current");
  ASSERT_TRUE(camera);
  PointStreamAt(*camera, 0, server.port(), "clip", format.codec_word);

  StreamingPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(plugin.Configure(ConfigDocument(DeviceElement(camera->http_port(), "transport=rtsphs"))));
  const bool refused = plugin.WaitForLog("IP9000 1: [60] CurlTransport: SSL certificate problem", kPlayLimit);
  plugin.Stop();
  EXPECT_TRUE(refused) << PlayContext(plugin, server);
  EXPECT_EQ(plugin.FrameCount(kHostRecordVideo, VideoAddress(0)), 0u);
}

}  // namespace
}  // namespace corvane::test::streaming
