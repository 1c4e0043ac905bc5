// corvane-camera with a model of the older firmware: the clip options, the first sequence number, and the
// controls of the older streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "camera_sim/legacy_fixture.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::RunCommand;

// Without the variable the path is empty, so the check that the program exists fails with a
// message instead of a path being built from a null pointer.
std::string Program() {
  const char* build = std::getenv("CORVANE_BUILD_DIR");
  return build != nullptr ? (std::filesystem::path(build) / "corvane-camera").string() : std::string();
}

TEST(OlderProgram, RunsTheControlsOfTheOlderStreams) {
  ASSERT_TRUE(OlderClips().error.empty()) << OlderClips().error;
  ASSERT_TRUE(std::filesystem::exists(Program())) << "CORVANE_BUILD_DIR names the build folder";
  // The dotted model is the one whose streams use the VCM tunnel. 65535 is the highest first
  // sequence number the option takes; the next test has 65536 refused.
  const auto result = RunCommand({Program(), "--model", "legacy_dotted", "--stdin-controls", "--mpeg4-clip",
                                  OlderClips().mpeg4, "--mjpeg-clip", OlderClips().mjpeg, "--first-sequence", "65535"},
                                 "streams stall on\n"
                                 "streams stall off\n"
                                 "streams close\n"
                                 "streams corrupt\n"
                                 "streams restart\n"
                                 "vcm fault SETUP_SYN_ACK 431\n"
                                 "vcm fault OPEN 200 GET_LOCATION_ACK without-session\n"
                                 "vcm fault SETUP_SYN_ACK\n"
                                 "vcm fault SETUP_SYN_ACK 200 two words\n"
                                 "vcm-requests\n",
                                 10s);
  // A control that is refused gets an error line among the answers but does not end the program or
  // change its exit status.
  EXPECT_EQ(result.status, 0) << result.err;
  std::string out = result.out;
  // The first two lines hold port numbers, which differ from run to run, so they are cut off, each
  // with its newline.
  for (int line = 0; line < 2; ++line) out.erase(0, out.find('\n') + 1);  // the ports
  // One answer for each of the ten controls, in their order. A fault without a status and one with
  // a word too many are both refused, and the list of VCM requests is a bare "ok" because no
  // client has connected.
  EXPECT_EQ(out,
            "ok\n"
            "ok\n"
            "ok\n"
            "ok\n"
            "error: streams takes stall on|off, close or corrupt\n"
            "ok\n"
            "ok\n"
            "error: vcm takes fault REPLY STATUS [NAME] [without-session]\n"
            "error: vcm takes fault REPLY STATUS [NAME] [without-session]\n"
            "ok\n");
}

TEST(OlderProgram, RefusesClipsThatAreNotWhatTheOptionSays) {
  ASSERT_TRUE(OlderClips().error.empty()) << OlderClips().error;
  // The status tells the two kinds of refusal apart: 1 for a file whose content does not fit the
  // option, 2 for a command line that is wrong in itself.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string error;
  } cases[] = {
      {{"--mpeg4-clip", OlderClips().mjpeg}, 1, OlderClips().mjpeg + ": no MPEG-4 visual stream with a VOL and a VOP"},
      {{"--mjpeg-clip", OlderClips().mpeg4}, 1, OlderClips().mpeg4 + ": no JPEG picture (SOI) at byte 0"},
      {{"--mjpeg-clip"}, 2, "--mjpeg-clip needs a value"},
      {{"--first-sequence", "65536"}, 2, "--first-sequence takes a sequence number, 0 to 65535"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{Program(), "--model", "legacy_channel"};
    // Added after the model, so that an option without its value is really the last argument.
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto result = RunCommand(argv, "", 10s);
    EXPECT_EQ(result.status, c.status) << c.error;
    // Only part of the error output has to match; for the clips that part begins with the file's
    // path, so the message has to say which file was refused.
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
