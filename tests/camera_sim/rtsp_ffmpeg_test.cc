// FFmpeg as the camera's RTSP client: what it records over TCP and over UDP decodes, and holds video and
// audio.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "camera_sim/rtsp_fixture.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::RunCommand;

TEST(RtspWithFfmpeg, RecordsWhatDecodesOverTcpAndUdp) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  std::string folder = (std::filesystem::temp_directory_path() / "corvane-rtsp-ffmpeg-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string url = "rtsp://root:secret@127.0.0.1:" + std::to_string(camera->rtsp_port()) + "/live1s1.sdp";
  for (const std::string transport : {"tcp", "udp"}) {
    const std::string video = (std::filesystem::path(folder) / (transport + ".h264")).string();
    const std::string audio = (std::filesystem::path(folder) / (transport + ".ul")).string();
    const auto recorded = RunCommand({"ffmpeg",  "-nostdin", "-v", "error", "-y",   "-rtsp_transport",
                                      transport, "-i",       url,  "-map",  "0:v",  "-c",
                                      "copy",    "-t",       "1",  "-f",    "h264", video,
                                      "-map",    "0:a",      "-c", "copy",  "-t",   "1",
                                      "-f",      "mulaw",    audio},
                                     "", 30s);
    ASSERT_TRUE(recorded.ok()) << transport << ": " << recorded.err;
    const auto decoded = RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", video, "-f", "null", "-"}, "", 30s);
    EXPECT_TRUE(decoded.ok() && decoded.err.empty()) << transport << ": " << decoded.err;
    const auto probed = RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                                    "stream=nb_read_frames,width,height", "-of", "csv=p=0", video},
                                   "", 30s);
    ASSERT_TRUE(probed.ok()) << probed.err;
    const std::string line = probed.out.substr(0, probed.out.find('\n'));
    EXPECT_EQ(line.substr(0, 8), "160,120,") << line;
    EXPECT_GE(std::stoi(line.substr(8)), kClipRate / 2) << transport << ": " << line;
    // Mu-law at 8 kHz: a second of audio is 8000 bytes.
    EXPECT_GE(std::filesystem::file_size(audio), 4000u) << transport;
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace corvane::camera_sim::test
