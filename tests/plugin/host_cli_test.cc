// corvane-host as a user runs it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "support/loopback_http_server.h"

namespace corvane::test {
namespace {

bool HasLine(const std::vector<std::string>& lines, const std::string& wanted) {
  return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// For lines whose tail the test does not pin down, such as the rest of an XML document; HasLine
// wants the whole line to match.
bool HasLineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// One line on stderr that names the program, and nothing on stdout.
void ExpectOneErrorLine(const ProgramResult& result) {
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = Lines(result.err);
  // The assertion leaves this helper before lines[0] is read from an empty list. It ends the
  // helper only: the calling test goes on to its next check.
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("corvane-host: ")) << lines[0];
}

TEST(HostCommandLine, HelpDescribesEveryOption) {
  ScratchDir dir;
  const ProgramResult result = RunProgram(HostPath(), {"--help"}, dir.path());
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  for (const char* option : {"--library", "--config", "--command", "--key", "--seconds", "--record", "--help"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option;
  }
}

TEST(HostCommandLine, BadArgumentsGiveOneLineAndExitCode2) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  // Every case ends with code 2, including files that are named but cannot be read. 4294967296 and
  // 0x100000000 are both 2 to the power 32, one more than the largest 32-bit value, so they catch
  // a number that is cut down to 0 instead of refused.
  const Case cases[] = {
      {"unknown option", {"--frobnicate"}},
      {"stray argument", {"extra"}},
      {"option without its value", {"--config"}},
      {"empty value", {"--key="}},
      {"seconds not a number", {"--seconds", "soon"}},
      {"negative seconds", {"--seconds=-1"}},
      {"seconds beyond 32 bits", {"--seconds", "4294967296"}},
      {"address not a number", {"--command", "command.xml@zz"}},
      {"address beyond 32 bits", {"--command", "command.xml@0x100000000"}},
      {"help with a value", {"--help=yes"}},
      {"configuration file missing", {"--config", "absent.xml"}},
      {"configuration file is a folder", {"--config", "."}},
      {"command file missing", {"--command", "absent.xml@0x190100"}},
      {"recording folder without its name", {"--record"}},
  };
  ScratchDir dir;
  // With the file in place, the two cases that name command.xml can fail on the address alone.
  dir.Write("command.xml", "<Tolm/>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = RunProgram(HostPath(), c.arguments, dir.path());
    EXPECT_EQ(result.exit_code, 2);
    ExpectOneErrorLine(result);
  }
  // The cases share one folder, so a single look after the loop covers all the runs.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "corvane-host.key")) << "nothing is made on a bad argument";
}

TEST(HostCommandLine, ALibraryThatWillNotLoadGivesOneLineAndExitCode1) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::string library;
  };
  // libm.so.6 is a real shared library, so the last case gets past what stops the first two and
  // fails on the missing entry points. All three give 1, not 2, because the arguments themselves
  // are well formed.
  const Case cases[] = {
      {"no such file", (dir.path() / "absent.so").string()},
      {"not a shared library", dir.Write("text.so", "not a library").string()},
      {"a library without the entry points", "libm.so.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = RunProgram(HostPath(), {"--library", c.library, "--seconds", "0"}, dir.path());
    EXPECT_EQ(result.exit_code, 1);
    ExpectOneErrorLine(result);
  }
}

TEST(HostCommandLine, RunsThePluginAndPrintsWhatItSends) {
  ScratchDir dir;
  dir.Write("config.xml",
            R"(<Tolm Delta="0"><Servers><Server><Globals SecondsPerConnect="30"/></Server></Servers></Tolm>)");
  dir.Write("command.xml", "<Tolm/>");
  // The relative names are found because the program runs in the scratch folder. The command
  // argument joins a file and an address with @, here address 0.
  const ProgramResult result = RunProgram(HostPath(),
                                          {"--library", LibraryPath().string(), "--config", "config.xml", "--command",
                                           "command.xml@0", "--key", "host.key", "--seconds", "3"},
                                          dir.path());
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_TRUE(HasLine(lines, "plug-in id 0x190000, version words 0x1000068 0x1000080 0x2000010 0x2000010"))
      << result.out;
  EXPECT_TRUE(HasLineStarting(lines, "document <?xml")) << result.out;
  EXPECT_TRUE(HasLine(lines, "configuration config.xml: accepted")) << result.out;
  EXPECT_TRUE(HasLine(lines, "command command.xml: accepted")) << result.out;
  EXPECT_TRUE(HasLine(lines, "log[0] Plug-in Read thread exiting.")) << result.out;
  // Equal counts, with none unexpected or abandoned, show that what was handed over came back
  // exactly once by the end of the run.
  EXPECT_TRUE(HasLine(lines, "buffers: 2 handed over, 2 released, 0 unexpected releases, 0 abandoned")) << result.out;
  // Checks the output from the other side: a line that starts with none of the known words fails
  // the test, even when all the expected lines are there.
  for (const std::string& line : lines) {
    EXPECT_TRUE(line.starts_with("plug-in ") || line.starts_with("document ") || line.starts_with("event ") ||
                line.starts_with("log[") || line.starts_with("configuration ") || line.starts_with("command ") ||
                line.starts_with("cipher ") || line.starts_with("buffers: ") || line.starts_with("frames "))
        << line;
  }
}

TEST(HostCommandLine, KeyFileIsMadeOwnerOnlyAndAnOpenOneIsRefused) {
  ScratchDir dir;
  // Both runs get the same arguments. The first finds no key file and makes one; the second finds
  // that file with group read added, so the changed mode is the only reason to refuse it.
  const ProgramResult made =
      RunProgram(HostPath(), {"--library", LibraryPath().string(), "--key", "host.key", "--seconds", "0"}, dir.path());
  EXPECT_EQ(made.exit_code, 0) << made.err;
  struct stat status;
  ASSERT_EQ(stat((dir.path() / "host.key").c_str(), &status), 0);
  // The mask drops the file type from st_mode and keeps the permission bits, along with
  // set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(status.st_mode & 07777, 0600u);

  ASSERT_EQ(chmod((dir.path() / "host.key").c_str(), 0640), 0);
  const ProgramResult refused =
      RunProgram(HostPath(), {"--library", LibraryPath().string(), "--key", "host.key", "--seconds", "0"}, dir.path());
  EXPECT_EQ(refused.exit_code, 1);
  ExpectOneErrorLine(refused);
  EXPECT_NE(refused.err.find("host.key"), std::string::npos) << refused.err;
}

TEST(HostCommandLine, ARecordingFolderItCannotUseGivesOneLineAndExitCode1) {
  ScratchDir dir;
  dir.Write("taken.h264", "earlier");
  // The recording folder is the scratch folder itself, which taken.h264 keeps from being empty.
  const ProgramResult result = RunProgram(
      HostPath(), {"--library", LibraryPath().string(), "--record", ".", "--key", "host.key", "--seconds", "0"},
      dir.path());
  EXPECT_EQ(result.exit_code, 1);
  ExpectOneErrorLine(result);
  EXPECT_NE(result.err.find("recording folder .: it is not empty"), std::string::npos) << result.err;
}

// Without a camera there is no video: the run says so in one line, and fails.
TEST(HostCommandLine, ARecordingWithoutVideoGivesOneLineAndExitCode3) {
  ScratchDir dir;
  const ProgramResult result = RunProgram(
      HostPath(), {"--library", LibraryPath().string(), "--record", "recording", "--key", "host.key", "--seconds", "1"},
      dir.path());
  EXPECT_EQ(result.exit_code, 3) << result.err;
  // Comparing the whole list checks the number of lines and the text at once. The 1 in the message
  // is the value given to --seconds.
  EXPECT_EQ(Lines(result.err),
            std::vector<std::string>{"corvane-host: no video in 1 seconds: no camera is configured"});
  EXPECT_TRUE(HasLine(Lines(result.out), "log[0] Plug-in Read thread exiting.")) << "closed and unloaded";
  struct stat status;
  ASSERT_EQ(stat((dir.path() / "recording").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // is_empty throws when the path does not exist, so this needs the folder to be there with
  // nothing in it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "recording"));
}

// A port of 127.0.0.1 that nothing listens on: one that was free a moment ago.
std::uint16_t ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the system to choose a free one at bind, and getsockname reads back which
  // it chose. The socket never listens, and closing it gives the port up. If a step fails the
  // result is 0, which the caller must check for.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

// A camera that turns the user down, or a port that nothing listens on: the recording ends long before its
// run time, with one line that says why.
TEST(HostCommandLine, ARecordingEndsEarlyWithOneLineWhenTheCameraRefusesOrCannotBeReached) {
  // Every login gets the same 401 answer, whatever the name and password. The server is a local of
  // the test, so it outlives both runs.
  LoopbackHttpServer refusing({.response = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                           "Content-Length: 0\r\nConnection: close\r\n\r\n"});
  const std::uint16_t closed = ClosedPort();
  ASSERT_NE(closed, 0);
  struct Case {
    const char* name;
    std::uint16_t port;
    std::string start;  // of the line
    std::string cause;  // in the line
  };
  // The refusal must name the device, its address and its port at the start of the line. For the
  // closed port only the program name and the cause are checked.
  const Case cases[] = {
      {"the login refused", refusing.port(), "corvane-host: device 1 at 127.0.0.1:" + std::to_string(refusing.port()),
       ": the camera refused the user name or password (status 401)"},
      {"nothing listening", closed, "corvane-host: ", "the camera cannot be reached"},
  };
  constexpr int kRunSeconds = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that the second run meets neither the key file nor the
    // recording folder of the first.
    ScratchDir dir;
    // 1638400 is 0x190000, the plug-in id that the host prints, here written in decimal.
    dir.Write("device.xml",
              "<Tolm Delta=\"1\"><Devices ID=\"1638400\"><Device Number=\"1\" ipAddress=\"127.0.0.1\" Port=\"" +
                  std::to_string(c.port) + "\" username=\"root\" password=\"wrong\"/></Devices></Tolm>");
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult result =
        RunProgram(HostPath(),
                   {"--library", LibraryPath().string(), "--config", "device.xml", "--key", "host.key", "--record",
                    "recording", "--seconds", std::to_string(kRunSeconds)},
                   dir.path());
    // A run that waited out its 60 seconds would fail here: the limit is half of that, 30 seconds,
    // which leaves room for a slow start. The steady clock keeps changes of the system time out of
    // the measurement.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kRunSeconds / 2));
    // The same code as a run that had no camera configured: 3 stands for a recording that got no
    // video, and the line on stderr tells the causes apart.
    EXPECT_EQ(result.exit_code, 3) << result.out;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with(c.start)) << lines[0];
    EXPECT_NE(lines[0].find(c.cause), std::string::npos) << lines[0];
    EXPECT_TRUE(HasLine(Lines(result.out), "log[0] Plug-in Read thread exiting.")) << "closed and unloaded";
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "recording"));
  }
}

}  // namespace
}  // namespace corvane::test
