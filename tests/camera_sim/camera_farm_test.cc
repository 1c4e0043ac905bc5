// Many cameras in one process for the benchmark: the farm's ports and shared controls, the pictures each
// camera counts as sent or dropped, the random start of its sessions, and the program's --cameras.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera_farm.h"
#include "camera_sim/camera_client.h"
#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether nothing listens on the port, and it can be had.
bool PortIsFree(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  // Lets the bind succeed on a port whose old connections are still in TIME_WAIT; a listening
  // socket still makes it fail.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  // The probe gives the port back so that a camera can bind it. The answer therefore holds for
  // this moment and reserves nothing.
  close(fd);
  return free;
}

// The first of `count` consecutive free ports; 0 when none was found.
std::uint16_t FreePortRun(int count) {
  std::mt19937 random(std::random_device{}());
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Starting at 60000 at the latest leaves 5535 ports above, so the short runs asked for here
    // stay below 65536.
    const auto first = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(20000, 60000)(random));
    bool free = true;
    // The first taken port ends the probing of this run, and the next attempt draws a new start.
    for (int i = 0; i < count && free; ++i) free = PortIsFree(static_cast<std::uint16_t>(first + i));
    if (free) return first;
  }
  return 0;
}

// The base for the farm tests: one admin account with a password and the clip to stream. Ports
// keep their defaults until a test sets them. Callers check Clips().error first, so that a missing
// clip is reported as such.
CameraOptions FarmOptions() {
  CameraOptions options;
  options.accounts = {{"root", "secret", Role::kAdmin}};
  options.video_clip = Clips().video;
  return options;
}

TEST(CameraFarm, ServesEachCameraOnConsecutivePortsAndRunsAControlOnEvery) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  constexpr int kCameras = 3;
  // Two ports per camera in one run. With first at 30000, HTTP takes 30000 to 30002 and RTSP 30003
  // to 30005, so the two ranges cannot overlap.
  const std::uint16_t first = FreePortRun(2 * kCameras);
  ASSERT_NE(first, 0);
  CameraOptions options = FarmOptions();
  options.http_port = first;
  options.rtsp_port = static_cast<std::uint16_t>(first + kCameras);
  std::string error;
  auto farm = CameraFarm::Start(options, kCameras, &error);
  ASSERT_NE(farm, nullptr) << error;
  ASSERT_EQ(farm->size(), static_cast<std::size_t>(kCameras));

  for (int i = 0; i < kCameras; ++i) {
    const auto http = static_cast<std::uint16_t>(first + i);
    EXPECT_EQ(farm->camera(i).http_port(), http);
    EXPECT_EQ(farm->camera(i).rtsp_port(), first + kCameras + i);
    // Asking each camera for its own port number proves that the socket leads to the right camera
    // and that the parameter is set per camera, not copied from the shared options.
    const Reply reply = Exchange(http, GetRequest("/cgi-bin/admin/getparam.cgi?network_http_port", "root", "secret"));
    EXPECT_EQ(reply.body, "network_http_port='" + std::to_string(http) + "'\r\n") << "camera " << i;
  }

  // A control goes to every camera, and each camera's reply lines are led by its index.
  EXPECT_EQ(farm->RunControlCommand("pir sideways"),
            "0 error: pir takes on or off\n1 error: pir takes on or off\n2 error: pir takes on or off\n");
  // A successful get yields two lines per camera, the value and then ok, and both carry the index;
  // one camera's lines stay together.
  EXPECT_EQ(farm->RunControlCommand("get network_rtsp_authmode"),
            "0 value basic\n0 ok\n1 value basic\n1 ok\n2 value basic\n2 ok\n");
  // The ok lines alone would not show that the setting took effect, so the loop below checks it
  // with a DESCRIBE on each camera's RTSP port.
  EXPECT_EQ(farm->RunControlCommand("set network_rtsp_authmode disable"), "0 ok\n1 ok\n2 ok\n");
  for (int i = 0; i < kCameras; ++i) {
    RtspClient client(farm->camera(i).rtsp_port());
    EXPECT_EQ(client.Request("DESCRIBE", client.Url("live1s1.sdp")).status, 200) << "camera " << i;
  }
}

TEST(CameraFarm, RefusesWhatItCannotStart) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  // Each case changes the count, the HTTP port or the clip. In the port case cameras 0 and 1 would
  // get 65534 and 65535, so camera 2 is the first one that does not fit, and the message has to
  // name it.
  const struct {
    const char* name;
    std::size_t count;
    std::uint16_t http_port;
    std::string video_clip;
    const char* error;
  } cases[] = {
      {"no cameras", 0, 0, Clips().video, "a farm has 1 to 1000 cameras"},
      {"too many", CameraFarm::kMaxCameras + 1, 0, Clips().video, "a farm has 1 to 1000 cameras"},
      {"ports beyond the last", 3, 65534, Clips().video, "camera 2: its port would be above 65535"},
      {"no clip", 2, 0, "/nonexistent/clip.h264", "/nonexistent/clip.h264"},
  };
  for (const auto& c : cases) {
    CameraOptions options = FarmOptions();
    options.http_port = c.http_port;
    options.video_clip = c.video_clip;
    std::string error;
    EXPECT_EQ(CameraFarm::Start(options, c.count, &error), nullptr) << c.name;
    // A search instead of a comparison, so the message may say more around the expected text. An
    // empty error fails as well.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
  }
}

TEST(CameraPictures, CountsEveryPictureSentAndEveryOneDroppedWhileStalled) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  ASSERT_FALSE(SetUpAndPlay(client, "live1s1.sdp", false).empty());
  std::uint64_t pictures = 0;
  while (pictures < 12) {
    const auto packet = client.NextPacket();
    ASSERT_TRUE(packet.has_value()) << "after " << pictures << " pictures";
    // The RTP marker bit is set on a picture's last packet, so counting markers counts complete
    // pictures however many packets each one takes.
    pictures += packet->marker ? 1 : 0;
  }
  EXPECT_EQ(camera->Pictures().dropped, 0u) << "a client that keeps up misses nothing";

  // Once stalled the camera sends nothing more: what is on its way is the rest of what it counted. What
  // falls due from then on is dropped.
  camera->StallRtsp(true);
  while (const auto packet = client.NextPacket(300ms)) pictures += packet->marker ? 1 : 0;
  // Read after 300 ms without a packet, when the client has drained what was on its way; reading
  // it earlier could compare a finished count with an unfinished one.
  const PictureCounts stalled = camera->Pictures();
  EXPECT_EQ(stalled.sent, pictures);
  // The deadline lets a camera that drops nothing fail the checks below instead of keeping the
  // test waiting for ever.
  const auto limit = Clock::now() + 2s;
  while (camera->Pictures().dropped < stalled.dropped + 3 && Clock::now() < limit) std::this_thread::sleep_for(5ms);
  const PictureCounts later = camera->Pictures();
  EXPECT_EQ(later.sent, pictures);
  // At least three, not exactly: more pictures can fall due between the polling and this reading.
  EXPECT_GE(later.dropped, stalled.dropped + 3);
  EXPECT_TRUE(client.SilentFor(50ms));
}

TEST(CameraPictures, StartSessionsAtRandomWithinTheSpread) {
  constexpr auto kSpread = 400ms;
  CameraOptions options;
  options.start_spread = kSpread;
  auto camera = StartStreamingCamera("current", options);
  ASSERT_NE(camera, nullptr);
  std::vector<Clock::duration> delays;
  // Each round uses a new client and so a new session, since one session has just one start to
  // measure.
  for (int session = 0; session < 5; ++session) {
    RtspClient client(camera->rtsp_port());
    ASSERT_FALSE(SetUpAndPlay(client, "live1s1.sdp", false).empty());
    const auto played = Clock::now();
    // The wait is longer than the spread, so a late start is measured and fails on the limit
    // below, not here as a missing packet.
    ASSERT_TRUE(client.NextPacket(kSpread + 2s).has_value());
    delays.push_back(Clock::now() - played);
  }
  const auto [shortest, longest] = std::minmax_element(delays.begin(), delays.end());
  // The 200 ms on top allow for the time a picture needs to fall due, be sent and be received.
  EXPECT_LT(*longest, kSpread + 200ms);
  // If starts are spread evenly over 400 ms, five of them fall within 5 ms of each other about
  // once in eight million runs, so chance hardly fails this.
  EXPECT_GT(*longest - *shortest, 5ms) << "every session started at the same point";
}

TEST(CameraFarmProgram, PrintsEachCamerasPortsAndAnswersForEach) {
  ASSERT_TRUE(Clips().error.empty()) << Clips().error;
  const char* build = std::getenv("CORVANE_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "CORVANE_BUILD_DIR names the build folder";
  const std::string program = (std::filesystem::path(build) / "corvane-camera").string();
  // The one control line is the program's whole input, and the status checked below shows that it
  // ends normally after answering it.
  const auto result = corvane::test::RunCommand({program, "--model", "current", "--cameras", "2", "--start-spread",
                                                 "1000", "--video-clip", Clips().video, "--stdin-controls"},
                                                "pictures\n", 10s);
  ASSERT_EQ(result.status, 0) << result.err;
  std::istringstream lines(result.out);
  std::vector<std::uint16_t> ports;
  // The first two output lines hold one camera each, the HTTP port and then the RTSP port.
  // Extraction into unsigned fails on other text, which ends the test with the output shown.
  for (int camera = 0; camera < 2; ++camera) {
    unsigned http = 0;
    unsigned rtsp = 0;
    ASSERT_TRUE(lines >> http >> rtsp) << result.out;
    EXPECT_GT(http, 0u);
    EXPECT_GT(rtsp, 0u);
    ports.insert(ports.end(), {static_cast<std::uint16_t>(http), static_cast<std::uint16_t>(rtsp)});
  }
  // std::unique compares neighbours, so equal ports must be sorted next to each other first; it
  // returns the end when the four ports differ.
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(std::unique(ports.begin(), ports.end()), ports.end()) << result.out;
  // No client has connected, so both counts are 0 for each camera. Comparing to the end of the
  // output also rules out extra lines.
  EXPECT_EQ(result.out.substr(result.out.find("0 pictures")), "0 pictures 0 0\n0 ok\n1 pictures 0 0\n1 ok\n");

  // 0 and 1001 lie just outside the accepted range, and "soon" is no number. Each must end the
  // program with status 2 and its own message.
  for (const auto& [arguments, error] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--cameras", "0"}, "--cameras takes a number, 1 to 1000"},
           {{"--cameras", "1001"}, "--cameras takes a number, 1 to 1000"},
           {{"--start-spread", "soon"}, "--start-spread takes milliseconds, 0 to 60000"},
       }) {
    std::vector<std::string> argv{program, "--model", "current"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto refused = corvane::test::RunCommand(argv, "", 10s);
    EXPECT_EQ(refused.status, 2) << error;
    EXPECT_NE(refused.err.find(error), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
