// corvane-camera with its RTSP service: the port lines, the clip options and the stream controls.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::ChildProcess;
using corvane::test::RunCommand;

std::string Program() {
  const char* build = std::getenv("CORVANE_BUILD_DIR");
  return build != nullptr ? (std::filesystem::path(build) / "corvane-camera").string() : std::string();
}

TEST(RtspProgram, PrintsTheRtspPortAfterTheHttpPortAndStreamsTheClips) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  ASSERT_TRUE(std::filesystem::exists(Program())) << "CORVANE_BUILD_DIR names the build folder";
  setenv("CORVANE_CAMERA_PASSWORD", "secret", 1);
  const std::filesystem::path log = std::filesystem::temp_directory_path() / "corvane-camera-rtsp-test.err";
  ChildProcess camera({Program(), "--model", "current", "--user", "root", "--stdin-controls", "--video-clip",
                       Clips().video, "--audio-clip", Clips().audio},
                      log);
  unsetenv("CORVANE_CAMERA_PASSWORD");
  ASSERT_TRUE(camera.started());
  std::string http;
  std::string rtsp;
  ASSERT_TRUE(camera.ReadLine(http, 10s));
  ASSERT_TRUE(camera.ReadLine(rtsp, 10s));
  EXPECT_GT(std::stoi(http), 0);
  const int port = std::stoi(rtsp);
  ASSERT_GT(port, 0) << rtsp;
  EXPECT_NE(port, std::stoi(http));

  RtspClient client(static_cast<std::uint16_t>(port));
  const RtspReply reply = client.Request("DESCRIBE", client.Url("live1s1.sdp"), RootAuthorization());
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("PCMU/8000"), std::string::npos);
  camera.Stop();
  std::filesystem::remove(log);
}

TEST(RtspProgram, RunsTheStreamControls) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  const auto result = RunCommand({Program(), "--model", "server", "--stdin-controls", "--video-clip", Clips().video},
                                 "motion on 1\n"
                                 "motion off 2 3\n"
                                 "motion on 3\n"
                                 "input 7 on\n"
                                 "input 8 on\n"
                                 "pir on\n"
                                 "pir maybe\n"
                                 "videoloss on 2\n"
                                 "rtsp stall on\n"
                                 "rtsp stall off\n"
                                 "rtsp close\n"
                                 "rtsp restart 10\n"
                                 "rtsp restart\n",
                                 10s);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string out = result.out;
  for (int line = 0; line < 2; ++line) out.erase(0, out.find('\n') + 1);  // the ports
  EXPECT_EQ(out,
            "ok\n"
            "ok\n"
            "error: motion takes on or off, a window 0 to 2 and a channel\n"
            "ok\n"
            "error: input takes an input 0 to 7 and on or off\n"
            "ok\n"
            "error: pir takes on or off\n"
            "ok\n"
            "ok\n"
            "ok\n"
            "ok\n"
            "ok\n"
            "error: rtsp takes stall on|off, close or restart MILLISECONDS\n");
}

TEST(RtspProgram, RefusesBadClipsAndPorts) {
  const std::string missing = (std::filesystem::temp_directory_path() / "corvane-no-such-clip.h264").string();
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } cases[] = {
      {{"--rtsp-port", "65536"}, 2, "--rtsp-port takes a port number, 0 to 65535"},
      {{"--video-clip"}, 2, "--video-clip needs a value"},
      {{"--audio-clip", ""}, 2, "--audio-clip needs a value"},
      {{"--video-clip", missing}, 1, missing + ": No such file or directory"},
      {{"--video-clip", Clips().audio},
       1,
       Clips().audio + ": no H.264 Annex-B stream with an SPS, a PPS and a picture"},
      {{"--rtsp-address", "camera"}, 1, "RTSP service: \"camera\" is no IPv4 address"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{Program(), "--model", "current"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto result = RunCommand(argv, "", 10s);
    EXPECT_EQ(result.status, c.status) << c.error;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
