// Live audio through the real library, from GStreamer's RTSP server: each audio format reaches the host as
// the host's audio format makes it (host_judges.h), and only a channel's first stream carries audio.
#include <gtest/gtest.h>

#include <string>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/host_judges.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/gst_rtsp_server.h"

namespace corvane::test::streaming {
namespace {

constexpr std::chrono::milliseconds kPlayLimit{30000};

std::size_t AudioBytes(const StreamingPlugin& plugin, std::uint32_t address) {
  std::size_t bytes = 0;
  for (const HostFrame& frame : plugin.Frames(kHostRecordAudio, address)) bytes += frame.bytes.size();
  return bytes;
}

class AudioStreaming : public ::testing::TestWithParam<AudioFormat> {
 protected:
  void SetUp() override { ASSERT_EQ(GstRtspServer::Unavailable(), ""); }
  WorkDir dir_;
};

// A camera stream of audio alone: with no video to wait for, every packet from the first on is handed on.
TEST_P(AudioStreaming, ArrivesAsSpecified) {
  const AudioFormat& format = GetParam();
  std::string error;
  const std::filesystem::path clip = AudioClipFile(format, error);
  ASSERT_FALSE(clip.empty()) << error;
  GstRtspServer server(
      ServerOptions(Transport::kTcp, {"/audio=" + std::string(format.server_case) + ":" + clip.string()}));
  ASSERT_TRUE(server.ok()) << server.Log();
  const auto camera = StartStreamingCamera("current");
  ASSERT_TRUE(camera);
  PointStreamAt(*camera, 0, server.port(), "audio", "h264");

  StreamingPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(plugin.Configure(ConfigDocument(DeviceElement(camera->http_port(), ""))));
  const std::size_t due = ExpectedAudioBytes(format);
  const bool arrived = plugin.WaitUntil([&] { return AudioBytes(plugin, AudioAddress(0)) >= due; }, kPlayLimit);
  plugin.Stop();

  const std::string context = PlayContext(plugin, server);
  EXPECT_TRUE(arrived) << AudioBytes(plugin, AudioAddress(0)) << " of " << due << " bytes" << context;
  EXPECT_EQ(plugin.Addresses(kHostRecordAudio), std::vector<std::uint32_t>{AudioAddress(0)}) << context;
  EXPECT_EQ(JudgeAudio(format, plugin.Frames(kHostRecordAudio, AudioAddress(0)), /*from_start=*/true), "")
      << format.name << context;
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioStreaming, ::testing::ValuesIn(kAudioFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Both streams of channel 0 are offered video with audio: the first sets up both and hands on its audio from
// the first video key frame on, the second sets up its video only. (GStreamer's server does not always start
// a media of which a client left a stream out, so the second stream's pictures are not awaited here; the
// simulated camera's two streams show them, in camera_events_test.cc.)
TEST(AudioOfTwoStreams, OnlyTheFirstStreamCarriesAudio) {
  ASSERT_EQ(GstRtspServer::Unavailable(), "");
  WorkDir dir;
  const AudioFormat& pcmu = kPcmuFormat;
  std::string error;
  const std::filesystem::path video = e2e::MakeClip(kH264Format.clip, error);
  const std::filesystem::path audio = e2e::MakeClip(pcmu.clip, error);
  ASSERT_FALSE(video.empty() || audio.empty()) << error;
  const std::string source = "h264:" + video.string() + "+pcmu:" + audio.string();
  GstRtspServer server(ServerOptions(Transport::kTcp, {"/first=" + source, "/second=" + source}));
  ASSERT_TRUE(server.ok()) << server.Log();
  const auto camera = StartStreamingCamera("current");
  ASSERT_TRUE(camera);
  PointStreamAt(*camera, 0, server.port(), "first", "h264");
  PointStreamAt(*camera, 1, server.port(), "second", "h264");

  StreamingPlugin plugin;
  ASSERT_TRUE(plugin.started()) << plugin.failure();
  ASSERT_TRUE(plugin.Configure(ConfigDocument(DeviceElement(camera->http_port(), "", ContextElements({1})))));
  const std::size_t pictures = PicturesDue(kH264Format);
  // Half the clip's audio at least: what came before the first key frame is dropped.
  const std::size_t audio_due = ExpectedAudioBytes(pcmu) / 2;
  const bool arrived = plugin.WaitUntil(
      [&] {
        return plugin.FrameCount(kHostRecordVideo, VideoAddress(0)) >= pictures &&
               AudioBytes(plugin, AudioAddress(0)) >= audio_due &&
               server.Log().find("request PLAY rtsp://127.0.0.1:" + std::to_string(server.port()) + "/second/") !=
                   std::string::npos;
      },
      kPlayLimit);
  plugin.Stop();

  const std::string context = PlayContext(plugin, server);
  ASSERT_TRUE(arrived) << context;
  EXPECT_EQ(JudgeVideo(kH264Format, plugin.Frames(kHostRecordVideo, VideoAddress(0))), "") << context;
  EXPECT_EQ(plugin.Addresses(kHostRecordAudio), std::vector<std::uint32_t>{AudioAddress(0)}) << context;
  EXPECT_EQ(JudgeAudio(pcmu, plugin.Frames(kHostRecordAudio, AudioAddress(0)), /*from_start=*/false), "") << context;

  // The server saw a SETUP for each of the first stream's tracks and one for the second's video.
  std::size_t first_setups = 0;
  std::size_t second_setups = 0;
  const std::string log = server.Log();
  for (std::size_t at = log.find("request SETUP"); at != std::string::npos; at = log.find("request SETUP", at + 1)) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    first_setups += line.find("/first/stream=") != std::string::npos;
    second_setups += line.find("/second/stream=0 ") != std::string::npos;
  }
  EXPECT_EQ(first_setups, 2u) << context;
  EXPECT_EQ(second_setups, 1u) << context;
  EXPECT_EQ(log.find("/second/stream=1"), std::string::npos) << context;
}

}  // namespace
}  // namespace corvane::test::streaming
