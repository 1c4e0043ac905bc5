// The RTSP service's streams, read back over real sockets: the SDP of each access name, the clip's pictures
// over interleaved TCP and over UDP, in a loop with timestamps that run on, and the audio beside them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "camera_sim/camera_client.h"
#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// The value of the SDP line that starts with `prefix`, in the medium `medium` ("" for the session part).
std::string SdpValue(const std::string& sdp, const std::string& medium, const std::string& prefix) {
  std::string current;
  std::size_t start = 0;
  while (start < sdp.size()) {
    const std::size_t end = sdp.find("\r\n", start);
    const std::string line = sdp.substr(start, end - start);
    start = end == std::string::npos ? sdp.size() : end + 2;
    if (line.rfind("m=", 0) == 0) current = line.substr(2, line.find(' ') - 2);
    if (current == medium && line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return {};
}

TEST(RtspStreaming, DescribesEachAccessNameWithTheClipsParameterSets) {
  auto camera = StartStreamingCamera("server");
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->Parameter("network_rtsp_port"), std::to_string(camera->rtsp_port()));
  const std::vector<std::string> units = AnnexBUnits(ReadWholeFile(Clips().video));
  ASSERT_GE(units.size(), 2u);
  const std::string sprop = Base64(units[0]) + "," + Base64(units[1]);  // the clip opens with SPS and PPS

  RtspClient client(camera->rtsp_port());
  const struct {
    const char* path;
    bool audio;  // on a channel's first stream only
  } cases[] = {{"live1s1.sdp", true}, {"live1s2.sdp", false}, {"live4s1.sdp", true}, {"live4s2.sdp", false}};
  for (const auto& c : cases) {
    const RtspReply reply = client.Request("DESCRIBE", client.Url(c.path), RootAuthorization());
    ASSERT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.Header("content-type"), "application/sdp");
    EXPECT_EQ(reply.Header("content-base"), client.Url(c.path) + "/");
    EXPECT_EQ(SdpValue(reply.body, "", "a=control:"), "*");
    EXPECT_EQ(SdpValue(reply.body, "video", "m=video "), "0 RTP/AVP 96");
    EXPECT_EQ(SdpValue(reply.body, "video", "a=rtpmap:"), "96 H264/90000");
    const std::string fmtp = SdpValue(reply.body, "video", "a=fmtp:96 ");
    EXPECT_NE(fmtp.find("packetization-mode=1"), std::string::npos) << fmtp;
    EXPECT_NE(fmtp.find("sprop-parameter-sets=" + sprop), std::string::npos) << fmtp;
    EXPECT_EQ(SdpValue(reply.body, "video", "a=control:"), "trackID=1");
    EXPECT_EQ(SdpValue(reply.body, "audio", "a=rtpmap:"), c.audio ? "0 PCMU/8000" : "") << c.path;
  }
  EXPECT_EQ(client.Request("DESCRIBE", client.Url("live5s1.sdp"), RootAuthorization()).status, 404);
  // An access name set at run time is served at once.
  ASSERT_TRUE(camera->SetParameter("network_rtsp_c0_s1_accessname", "moved.sdp"));
  EXPECT_EQ(client.Request("DESCRIBE", client.Url("moved.sdp"), RootAuthorization()).status, 200);
  EXPECT_EQ(client.Request("DESCRIBE", client.Url("live1s2.sdp"), RootAuthorization()).status, 404);
}

// Packets of one stream in arrival order, checked for what every RTP stream of the camera must hold.
void ExpectOneContinuousStream(const std::vector<RtpPacket>& packets) {
  ASSERT_FALSE(packets.empty());
  for (std::size_t i = 1; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].ssrc, packets[0].ssrc);
    EXPECT_EQ(static_cast<std::uint16_t>(packets[i].sequence - packets[i - 1].sequence), 1) << i;
  }
}

TEST(RtspStreaming, SendsTheClipsPicturesOverTcpInALoopWithTimestampsRunningOn) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  ASSERT_FALSE(SetUpAndPlay(client, "live1s1.sdp", true).empty());

  // One loop and five pictures more, with the audio that comes meanwhile.
  constexpr int kPictures = kClipPictures + 5;
  std::vector<RtpPacket> video;
  std::vector<RtpPacket> audio;
  int pictures = 0;
  while (pictures < kPictures) {
    auto packet = client.NextPacket();
    ASSERT_TRUE(packet.has_value()) << "after " << pictures << " pictures";
    if (packet->channel == 0) {
      pictures += packet->marker ? 1 : 0;
      video.push_back(std::move(*packet));
    } else {
      ASSERT_EQ(packet->channel, 2);
      audio.push_back(std::move(*packet));
    }
  }
  ExpectOneContinuousStream(video);
  ExpectOneContinuousStream(audio);

  // Each picture: one timestamp, its presentation time; the event block on its first packet alone, the
  // marker on its last alone.
  std::vector<std::uint32_t> timestamps;
  bool opens_picture = true;
  H264Units units;
  for (const RtpPacket& packet : video) {
    EXPECT_EQ(packet.payload_type, 96);
    if (opens_picture) timestamps.push_back(packet.timestamp);
    EXPECT_EQ(packet.timestamp, timestamps.back());
    EXPECT_EQ(packet.extension.size(), opens_picture ? 48u : 0u) << "picture " << timestamps.size();
    EXPECT_LE(packet.payload.size(), 1400u);
    opens_picture = packet.marker;
    units.Add(packet);
  }
  ASSERT_EQ(timestamps.size(), static_cast<std::size_t>(kPictures));
  // The clip's B pictures are presented before the picture decoded ahead of them: over one loop the
  // timestamps are those of kClipPictures pictures in a row, though not in that order, and the next loop's
  // run on from there.
  std::set<std::uint32_t> presented;
  for (int i = 0; i < kClipPictures; ++i) presented.insert(timestamps[i] - timestamps[0]);
  EXPECT_EQ(presented.size(), static_cast<std::size_t>(kClipPictures));
  EXPECT_EQ(*presented.rbegin(), (kClipPictures - 1) * kTicksPerPicture);
  EXPECT_NE(std::adjacent_find(timestamps.begin(), timestamps.end(),
                               [](std::uint32_t a, std::uint32_t b) { return b - a != kTicksPerPicture; }),
            timestamps.end())
      << "no picture is out of order";
  for (int i = kClipPictures; i < kPictures; ++i) {
    EXPECT_EQ(timestamps[i] - timestamps[i - kClipPictures], kClipPictures * kTicksPerPicture) << i;
  }

  // The NAL units are the clip's, and after its end the clip's again from its start.
  const std::vector<std::string> clip = AnnexBUnits(ReadWholeFile(Clips().video));
  ASSERT_GT(units.units().size(), clip.size());
  for (std::size_t i = 0; i < units.units().size(); ++i) {
    ASSERT_EQ(units.units()[i], clip[i % clip.size()]) << "unit " << i;
  }
  EXPECT_GT(clip[0].size(), 0u);

  // Audio: the clip's samples, 160 to a packet, in a loop as well (the clip is 8000 samples).
  const std::string samples = ReadWholeFile(Clips().audio);
  ASSERT_EQ(samples.size(), kAudioClipBytes);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    EXPECT_EQ(audio[i].payload_type, 0);
    EXPECT_EQ(audio[i].timestamp - audio[0].timestamp, 160 * i);
    EXPECT_EQ(audio[i].payload, samples.substr(160 * i % samples.size(), 160)) << i;
  }
  EXPECT_GE(audio.size(), 20u);  // half a second of audio at least
}

TEST(RtspStreaming, PacketisesLargeUnitsInFuAFragments) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  ASSERT_FALSE(SetUpAndPlay(client, "live1s1.sdp", false).empty());
  const std::vector<std::string> clip = AnnexBUnits(ReadWholeFile(Clips().video));
  std::size_t largest = 0;
  for (const std::string& unit : clip) largest = std::max(largest, unit.size());
  ASSERT_GT(largest, 1400u) << "the clip needs a unit that does not fit one packet";

  int fragments = 0;
  bool started = false;
  for (int picture = 0; picture < kKeyInterval;) {
    const auto packet = client.NextPacket();
    ASSERT_TRUE(packet.has_value());
    picture += packet->marker ? 1 : 0;
    const auto indicator = static_cast<unsigned char>(packet->payload[0]);
    if ((indicator & 0x1f) != 28) {
      EXPECT_FALSE(started) << "a single unit inside a fragmented one";
      continue;
    }
    const auto header = static_cast<unsigned char>(packet->payload[1]);
    EXPECT_EQ((header & 0x80) != 0, !started) << "start bit";
    EXPECT_EQ(header & 0x20, 0) << "reserved bit";
    started = (header & 0x40) == 0;
    ++fragments;
  }
  EXPECT_FALSE(started);
  EXPECT_GE(fragments, 2);
}

// Two UDP sockets on a free even port and the one above.
struct UdpPorts {
  int rtp = -1;
  int rtcp = -1;
  std::uint16_t port = 0;

  UdpPorts() {
    for (int attempt = 0; attempt < 64 && rtcp < 0; ++attempt) {
      if (rtp >= 0) close(rtp);
      rtp = Bind(0);
      port = PortOf(rtp);
      if (port % 2 == 0) rtcp = Bind(static_cast<std::uint16_t>(port + 1));
    }
  }
  ~UdpPorts() {
    close(rtp);
    close(rtcp);
  }
  static int Bind(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
  }
  static std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
  }
  // The next datagram and the port it came from; none within the limit.
  std::optional<std::pair<RtpPacket, std::uint16_t>> Next(std::chrono::milliseconds limit = 1s) const {
    pollfd polled{rtp, POLLIN, 0};
    if (poll(&polled, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    char datagram[2048];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(rtp, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &length);
    auto packet = n > 0 ? ParseRtp(std::string_view(datagram, static_cast<std::size_t>(n))) : std::nullopt;
    if (!packet) return std::nullopt;
    return std::pair{std::move(*packet), ntohs(from.sin_port)};
  }
};

TEST(RtspStreaming, SendsOverUdpFromTheAnnouncedPortsToTheClientPorts) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const UdpPorts ports;
  ASSERT_GE(ports.rtcp, 0);
  std::vector<std::string> headers = RootAuthorization();
  const std::string client_ports = std::to_string(ports.port) + "-" + std::to_string(ports.port + 1);
  // The first transport, multicast, cannot be served: the camera takes the second.
  headers.push_back("Transport: RTP/AVP;multicast,RTP/AVP;unicast;client_port=" + client_ports);
  const RtspReply setup = client.Request("SETUP", client.Url("live1s1.sdp/trackID=1"), headers);
  ASSERT_EQ(setup.status, 200);
  const std::string transport = setup.Header("transport");
  const std::string server_ports = transport.substr(transport.find("server_port=") + 12);
  const int server_rtp = std::stoi(server_ports);
  EXPECT_EQ(transport.rfind("RTP/AVP;unicast;client_port=" + client_ports + ";server_port=", 0), 0u) << transport;
  EXPECT_EQ(server_rtp % 2, 0) << transport;
  EXPECT_EQ(server_ports.substr(0, server_ports.find(';')),
            std::to_string(server_rtp) + "-" + std::to_string(server_rtp + 1));

  headers = RootAuthorization();
  headers.push_back("Session: " + SessionId(setup.Header("session")));
  ASSERT_EQ(client.Request("PLAY", client.Url("live1s1.sdp"), headers).status, 200);
  H264Units units;
  for (int picture = 0; picture < kKeyInterval;) {
    const auto received = ports.Next();
    ASSERT_TRUE(received.has_value()) << "picture " << picture;
    EXPECT_EQ(received->second, server_rtp);
    picture += received->first.marker ? 1 : 0;
    units.Add(received->first);
  }
  const std::vector<std::string> clip = AnnexBUnits(ReadWholeFile(Clips().video));
  ASSERT_GE(units.units().size(), 3u);
  for (std::size_t i = 0; i < units.units().size(); ++i) EXPECT_EQ(units.units()[i], clip[i]) << i;

  // TEARDOWN ends the stream: once what was in flight is read, nothing more comes for ten pictures' time.
  ASSERT_EQ(client.Request("TEARDOWN", client.Url("live1s1.sdp"), headers).status, 200);
  int in_flight = 0;
  while (ports.Next(200ms) && ++in_flight < 100) {
  }
  EXPECT_LT(in_flight, 100);
  EXPECT_EQ(client.Request("PLAY", client.Url("live1s1.sdp"), headers).status, 454);
}

TEST(RtspStreaming, RefusesWhatItCannotServe) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const auto with = [](std::vector<std::string> more) {
    std::vector<std::string> headers = RootAuthorization();
    headers.insert(headers.end(), more.begin(), more.end());
    return headers;
  };
  const std::string tcp = "Transport: RTP/AVP/TCP;unicast;interleaved=0-1";
  const struct {
    const char* name;
    const char* method;
    const char* path;
    std::vector<std::string> headers;
    int status;
  } cases[] = {
      {"no transport", "SETUP", "live1s1.sdp/trackID=1", with({}), 461},
      {"multicast only", "SETUP", "live1s1.sdp/trackID=1", with({"Transport: RTP/AVP;multicast"}), 461},
      {"UDP without ports", "SETUP", "live1s1.sdp/trackID=1", with({"Transport: RTP/AVP;unicast"}), 461},
      {"no such track", "SETUP", "live1s1.sdp/trackID=3", with({tcp}), 404},
      {"audio of a second stream", "SETUP", "live1s2.sdp/trackID=2", with({tcp}), 404},
      {"the stream as a whole", "SETUP", "live1s1.sdp", with({tcp}), 459},
      {"a session not set up", "PLAY", "live1s1.sdp", with({"Session: 1234"}), 454},
      {"pause", "PAUSE", "live1s1.sdp", with({}), 405},
      {"unknown method", "FETCH", "live1s1.sdp", with({}), 501},
      {"a parameter asked for", "GET_PARAMETER", "live1s1.sdp", with({"Content-Type: text/parameters"}), 451},
  };
  for (const auto& c : cases) {
    const std::string body = std::string(c.method) == "GET_PARAMETER" ? "position\r\n" : "";
    EXPECT_EQ(client.Request(c.method, client.Url(c.path), c.headers, body).status, c.status) << c.name;
  }

  // A second SETUP of a set-up track, or one on another stream, is refused; the session stays.
  const RtspReply setup = client.Request("SETUP", client.Url("live1s1.sdp/trackID=1"), with({tcp}));
  ASSERT_EQ(setup.status, 200);
  const std::string session = "Session: " + SessionId(setup.Header("session"));
  EXPECT_EQ(client.Request("SETUP", client.Url("live1s1.sdp/trackID=1"), with({tcp, session})).status, 455);
  EXPECT_EQ(client.Request("SETUP", client.Url("live1s2.sdp/trackID=1"), with({tcp, session})).status, 459);
  EXPECT_EQ(client
                .Request("SETUP", client.Url("live1s1.sdp/trackID=2"),
                         with({"Transport: RTP/AVP/TCP;unicast;interleaved=0-1", session}))
                .status,
            461);  // its channels are the video's
  EXPECT_EQ(client.Request("PLAY", client.Url("live1s1.sdp"), with({session})).status, 200);

  // An unreadable request is answered and ends the connection.
  RtspClient other(camera->rtsp_port());
  other.SendRaw("OPTIONS * RTSP/2.0\r\nCSeq: 7\r\n\r\n");
  EXPECT_EQ(other.WaitForEnd(5s), ConnectionEnd::kClosed);
  const auto requests = camera->RtspRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().status, 505);
}

}  // namespace
}  // namespace corvane::camera_sim::test
