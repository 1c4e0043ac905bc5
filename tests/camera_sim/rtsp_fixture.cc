#include "camera_sim/rtsp_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::RunCommand;

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-rtsp-clips-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  static std::string folder;
  folder = pattern;
  std::atexit([] { std::filesystem::remove_all(folder); });
  return pattern;
}

TestClips MakeClips() {
  TestClips clips;
  const std::string folder = MakeFolder();
  if (folder.empty()) {
    clips.error = "no temporary folder";
    return clips;
  }
  const std::string video = folder + "/clip.h264";
  const std::string audio = folder + "/clip.ul";
  const std::string rate = std::to_string(kClipRate);
  const std::vector<std::string> encode = {"ffmpeg",
                                           "-nostdin",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc=size=160x120:rate=" + rate,
                                           "-frames:v",
                                           std::to_string(kClipPictures),
                                           "-c:v",
                                           "libx264",
                                           "-pix_fmt",
                                           "yuv420p",
                                           "-g",
                                           std::to_string(kKeyInterval),
                                           "-x264-params",
                                           "bframes=2:b-adapt=0",
                                           "-f",
                                           "h264",
                                           video};
  const auto made_video = RunCommand(encode, "", 60s);
  const auto made_audio =
      RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000",
                  "-t", "1", "-ac", "1", "-c:a", "pcm_mulaw", "-f", "mulaw", audio},
                 "", 60s);
  if (!made_video.ok() || !made_audio.ok()) {
    clips.error = "ffmpeg: " + made_video.err + made_audio.err;
    return clips;
  }
  clips.video = video;
  clips.audio = audio;
  return clips;
}

}  // namespace

const TestClips& Clips() {
  static const TestClips clips = MakeClips();
  return clips;
}

std::unique_ptr<SimulatedCamera> StartStreamingCamera(const std::string& model, CameraOptions options) {
  const TestClips& clips = Clips();
  EXPECT_TRUE(clips.error.empty()) << clips.error;
  if (!clips.error.empty()) return nullptr;
  options.model = model;
  options.accounts.push_back({"root", "secret", Role::kAdmin});
  options.video_clip = clips.video;
  options.audio_clip = clips.audio;
  std::string error;
  auto camera = SimulatedCamera::Start(options, &error);
  EXPECT_NE(camera, nullptr) << error;
  return camera;
}

std::vector<std::string> RootAuthorization() { return {BasicAuthorizationLine("root", "secret")}; }

std::string SetUpAndPlay(RtspClient& client, const std::string& path, bool audio) {
  std::vector<std::string> headers = RootAuthorization();
  headers.push_back("Transport: RTP/AVP/TCP;unicast;interleaved=0-1");
  const RtspReply video = client.Request("SETUP", client.Url(path + "/trackID=1"), headers);
  EXPECT_EQ(video.status, 200) << path;
  const std::string session = SessionId(video.Header("session"));
  if (video.status != 200 || session.empty()) return {};
  if (audio) {
    headers = RootAuthorization();
    headers.push_back("Transport: RTP/AVP/TCP;unicast;interleaved=2-3");
    headers.push_back("Session: " + session);
    const RtspReply reply = client.Request("SETUP", client.Url(path + "/trackID=2"), headers);
    EXPECT_EQ(reply.status, 200) << path;
    if (reply.status != 200) return {};
  }
  headers = RootAuthorization();
  headers.push_back("Session: " + session);
  const RtspReply play = client.Request("PLAY", client.Url(path), headers);
  EXPECT_EQ(play.status, 200) << path;
  return play.status == 200 ? session : std::string();
}

}  // namespace corvane::camera_sim::test
