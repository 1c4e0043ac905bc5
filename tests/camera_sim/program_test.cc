// corvane-camera, the program: its command line, its port line, its password from the environment and its
// controls on standard input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "camera_sim/camera_client.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::ChildProcess;
using corvane::test::RunCommand;

// Runs the built corvane-camera program as a child process and judges it by its exit status,
// standard output and standard error. SetUp finds the program under the folder in
// CORVANE_BUILD_DIR and fails the test when it is not there, so the test bodies use program_
// without checking it. One test keeps the process running and sends it HTTP requests; the others
// hand over the whole input at once and look at the result after the program has ended.
class CameraProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("CORVANE_BUILD_DIR");
    // Has to stop SetUp here, since a filesystem path cannot be built from a null pointer.
    ASSERT_NE(build, nullptr) << "CORVANE_BUILD_DIR names the build folder";
    program_ = (std::filesystem::path(build) / "corvane-camera").string();
    ASSERT_TRUE(std::filesystem::exists(program_)) << program_;
  }

  std::string program_;
};

TEST_F(CameraProgram, ServesTheModelWithThePasswordFromTheEnvironment) {
  // The child takes its environment when it is started, so the variable is set just before.
  setenv("CORVANE_CAMERA_PASSWORD", "from env", 1);
  const std::filesystem::path log = std::filesystem::temp_directory_path() / "corvane-camera-test.err";
  ChildProcess camera({program_, "--model", "dome", "--user", "root", "--stdin-controls"}, log);
  // Removed before the first assertion can leave the test, because the test of the controls
  // expects the program to report the variable as not set.
  unsetenv("CORVANE_CAMERA_PASSWORD");
  ASSERT_TRUE(camera.started());
  std::string line;
  // No --port is given, so the test learns the port from this line before it can send a request.
  ASSERT_TRUE(camera.ReadLine(line, 10s));
  const int port = std::stoi(line);
  ASSERT_GT(port, 0) << line;

  const std::string target = "/cgi-bin/admin/getparam.cgi?system_info_modelname";
  const Reply reply = Exchange(static_cast<std::uint16_t>(port), GetRequest(target, "root", "from env"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "system_info_modelname='SD9000'\r\n");
  // The empty password is refused, which shows that the one from the environment is in force.
  EXPECT_EQ(Exchange(static_cast<std::uint16_t>(port), GetRequest(target, "root", "")).status, 401);
  camera.Stop();  // closes its standard input, which ends it
  EXPECT_FALSE(camera.Running());
  std::filesystem::remove(log);
}

TEST_F(CameraProgram, RunsTheControlsOnStandardInputAndEndsWithIt) {
  const auto result = RunCommand({program_, "--model", "legacy_dotted", "--stdin-controls"},
                                 "get system_timezone\n"
                                 "set system.timezone GMT+02:00 summer\n"
                                 "get system.timezone\n"
                                 "remove no_such_name\n"
                                 "fault refuse 503 path=getparam.cgi count=1\n"
                                 "fault bend\n"
                                 "fault cut many\n"
                                 "requests\n"
                                 "launch\n",
                                 10s);
  // Commands answered with an error do not spoil the exit status; the end of the input is a normal
  // end.
  EXPECT_EQ(result.status, 0) << result.err;
  // The HTTP port, then the RTSP port.
  const std::size_t http_end = result.out.find('\n') + 1;
  // Holds both port lines with their line feeds. For "40001\n40002\n" http_end is 6 and port_lines
  // is 12 characters long, so the rest of the output starts at the first command's answer.
  const std::string port_lines = result.out.substr(0, result.out.find('\n', http_end) + 1);
  // The conversion stops at the line feed, so this reads the first port only.
  EXPECT_GT(std::stoi(port_lines), 0);
  EXPECT_GT(std::stoi(port_lines.substr(http_end)), 0);
  // A get prints the value and then ok, and a set takes the rest of its line, blanks included. An
  // error costs one line, and the commands after it still run.
  EXPECT_EQ(result.out.substr(port_lines.size()),
            "value GMT+01:00\nok\n"
            "ok\n"
            "value GMT+02:00 summer\nok\n"
            "error: no parameter \"no_such_name\"\n"
            "ok\n"
            "error: no fault \"bend\" (refuse, stall, cut, drop, reset, delay)\n"
            "error: cut takes a number of bytes\n"
            "ok\n"
            "error: no command \"launch\"\n");
  // The notice goes to standard error, which keeps standard output to the ports and the answers.
  EXPECT_NE(result.err.find("CORVANE_CAMERA_PASSWORD is not set; the password of root is empty"), std::string::npos);
}

TEST_F(CameraProgram, RefusesBadArguments) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{}, "--model NAME is required"},
      {{"--model", "nosuch"}, "there is no model \"nosuch\""},
      {{"--model", "current", "--port", "70000"}, "--port takes a port number, 0 to 65535"},
      {{"--model", "current", "--user", "a:b"}, "--user takes a user name without \":\""},
      {{"--model", "current", "--password", "x"}, "unknown argument --password"},
      {{"--model"}, "--model needs a value"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto result = RunCommand(argv, "", 10s);
    // Status 2 sets refused arguments apart from the 0 of a normal end and of --help.
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
  }
  const auto help = RunCommand({program_, "--help"}, "", 10s);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("legacy_dotted_small"), std::string::npos);
}

}  // namespace
}  // namespace corvane::camera_sim::test
