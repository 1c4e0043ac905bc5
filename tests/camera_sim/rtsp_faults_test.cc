// The RTSP side's faults (stall, close, restart) and its session time-out, over real connections.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Whether a connection to the port is refused at once.
bool Refused(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
  close(fd);
  return refused;
}

// Reads packets until none has come for `quiet`; false when they keep coming for two seconds.
bool Drain(RtspClient& client, std::chrono::milliseconds quiet) {
  const auto limit = SteadyClock::now() + 2s;
  while (client.NextPacket(quiet)) {
    if (SteadyClock::now() > limit) return false;
  }
  return true;
}

TEST(RtspFaults, StallKeepsTheConnectionsSilentAndVideoResumesAtAKeyPicture) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const std::string session = SetUpAndPlay(client, "live1s1.sdp", true);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(client.NextPacket().has_value());

  camera->StallRtsp(true);
  ASSERT_TRUE(Drain(client, 100ms));  // what was sent before the stall
  const std::size_t before = camera->RtspRequests().size();
  client.SendRaw("OPTIONS * RTSP/1.0\r\nCSeq: 50\r\n\r\n");
  ASSERT_TRUE(camera->WaitForRtspRequests(before + 1, 5s));
  EXPECT_TRUE(client.SilentFor(200ms)) << "neither an answer nor media";
  EXPECT_EQ(camera->RtspRequests().back().fault, "stall");
  RtspClient newcomer(camera->rtsp_port());
  ASSERT_TRUE(newcomer.connected());
  newcomer.SendRaw("OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
  EXPECT_TRUE(newcomer.SilentFor(100ms));

  camera->StallRtsp(false);
  std::optional<RtpPacket> video;
  for (int packets = 0; packets < 100 && !video; ++packets) {
    auto packet = client.NextPacket();
    ASSERT_TRUE(packet.has_value());
    if (packet->channel == 0) video = std::move(packet);
  }
  ASSERT_TRUE(video.has_value());
  EXPECT_EQ(video->payload[0] & 0x1f, 7) << "the first picture after the stall is a key picture";
  EXPECT_EQ(client.Request("GET_PARAMETER", client.Url("live1s1.sdp"), {"Session: " + session}).status, 200);
}

TEST(RtspFaults, CloseEndsEveryConnectionInOrderAndTheCameraServesOn) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient playing(camera->rtsp_port());
  RtspClient idle(camera->rtsp_port());
  ASSERT_FALSE(SetUpAndPlay(playing, "live1s1.sdp", false).empty());
  ASSERT_EQ(idle.Request("OPTIONS", "*").status, 200);

  camera->CloseRtspConnections();
  EXPECT_EQ(playing.WaitForEnd(5s), ConnectionEnd::kClosed);
  EXPECT_EQ(idle.WaitForEnd(5s), ConnectionEnd::kClosed);
  RtspClient again(camera->rtsp_port());
  EXPECT_FALSE(SetUpAndPlay(again, "live1s1.sdp", false).empty());
}

TEST(RtspFaults, RestartResetsTheConnectionsAndRefusesNewOnesForAWhile) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->rtsp_port();
  RtspClient playing(port);
  ASSERT_FALSE(SetUpAndPlay(playing, "live1s1.sdp", false).empty());

  const auto restarted = SteadyClock::now();
  camera->RestartRtsp(300ms);
  EXPECT_TRUE(Refused(port));
  EXPECT_EQ(playing.WaitForEnd(5s), ConnectionEnd::kReset);
  while (Refused(port) && SteadyClock::now() - restarted < 5s) std::this_thread::sleep_for(20ms);
  EXPECT_GE(SteadyClock::now() - restarted, 300ms);
  RtspClient again(port);
  EXPECT_FALSE(SetUpAndPlay(again, "live1s1.sdp", false).empty());
}

TEST(RtspFaults, ASilentClientsSessionEndsAfterTheTimeOutAndKeepAlivesHoldIt) {
  CameraOptions options;
  options.rtsp_session_timeout = 300ms;
  auto camera = StartStreamingCamera("current", options);
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const std::string session = SetUpAndPlay(client, "live1s1.sdp", false);
  ASSERT_FALSE(session.empty());

  // Keep-alives of either kind, every 100 ms for three time-outs, hold the session while media flows.
  const std::vector<std::string> headers = {"Session: " + session, RootAuthorization().front()};
  for (int i = 0; i < 9; ++i) {
    const RtspReply reply =
        client.Request(i % 2 == 0 ? "GET_PARAMETER" : "SET_PARAMETER", client.Url("live1s1.sdp"), headers);
    ASSERT_EQ(reply.status, 200) << i;
    EXPECT_EQ(reply.Header("session"), session + ";timeout=1");
    if (i < 8) std::this_thread::sleep_for(100ms);
  }
  const auto silent = SteadyClock::now();
  EXPECT_EQ(client.WaitForEnd(5s), ConnectionEnd::kClosed);
  // The time-out counts from the camera's reading of the last request, a little before its reply came.
  EXPECT_GE(SteadyClock::now() - silent, 280ms);
}

TEST(RtspFaults, TheDefaultTimeOutIsAnnouncedAsSixtySeconds) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const RtspReply setup =
      client.Request("SETUP", client.Url("live1s1.sdp/trackID=1"),
                     {RootAuthorization().front(), "Transport: RTP/AVP/TCP;unicast;interleaved=0-1"});
  ASSERT_EQ(setup.status, 200);
  const std::string session = setup.Header("session");
  EXPECT_EQ(session.substr(session.find(';')), ";timeout=60");
  EXPECT_EQ(SessionId(session).size(), 16u);
}

}  // namespace
}  // namespace corvane::camera_sim::test
