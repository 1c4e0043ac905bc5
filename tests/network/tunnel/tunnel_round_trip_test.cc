// A whole RTSP session through the tunnel: the media layer's RTSP client and media session over the curl
// transport, against the test's own camera. Requests go up the POST as Base64, replies and interleaved RTP and
// RTCP come down the GET, and the stream's units come out of the subsession's source.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "network/tunnel/fake_tunnel_camera.h"
#include "network/tunnel/tunnel_test_fixture.h"
#include "platform/media/env/medium.h"
#include "platform/media/session/framed_source.h"
#include "platform/media/session/media_session.h"
#include "platform/media/session/rtp_source.h"
#include "platform/media/transport/rtsp_client.h"

namespace corvane::test {
namespace {

using transport::TransportRTSPClient;

struct Reply {
  int result;
  std::string text;
};
std::vector<Reply> replies;

void RecordReply(TransportRTSPClient* /*client*/, int result, char* text) {
  replies.push_back({result, text != nullptr ? text : ""});
  delete[] text;
}

// What a reply handler does after recording, as the session driver may: end everything.
std::function<void(TransportRTSPClient*)> after_reply;

void RecordReplyThenAct(TransportRTSPClient* client, int result, char* text) {
  RecordReply(client, result, text);
  if (after_reply) after_reply(client);
}

struct Reader {
  FramedSource* source = nullptr;
  std::uint8_t buffer[2048];
  std::vector<std::string> units;

  void Next() { source->getNextFrame(buffer, sizeof buffer, &Reader::AfterGetting, this, nullptr, nullptr); }
  static void AfterGetting(void* self, unsigned size, unsigned /*truncated*/, timeval, unsigned, timeval,
                           ext::FrameFlags) {
    auto& reader = *static_cast<Reader*>(self);
    reader.units.emplace_back(reinterpret_cast<const char*>(reader.buffer), size);
    reader.Next();
  }
};

std::string Frame(std::uint8_t channel, const std::string& packet) {
  return std::string{'$', static_cast<char>(channel), static_cast<char>(packet.size() >> 8),
                     static_cast<char>(packet.size() & 0xFF)} +
         packet;
}

// PCMU (static payload type 0) from SSRC 0x11223344.
std::string RtpPacket(std::uint16_t sequence, std::uint32_t timestamp, const std::string& payload) {
  const char header[12] = {'\x80',
                           '\x00',
                           static_cast<char>(sequence >> 8),
                           static_cast<char>(sequence),
                           static_cast<char>(timestamp >> 24),
                           static_cast<char>(timestamp >> 16),
                           static_cast<char>(timestamp >> 8),
                           static_cast<char>(timestamp),
                           '\x11',
                           '\x22',
                           '\x33',
                           '\x44'};
  return std::string(header, sizeof header) + payload;
}

// A sender report of the same SSRC, without report blocks.
std::string SenderReport() {
  return std::string("\x80\xC8\x00\x06\x11\x22\x33\x44", 8) + std::string("\xE9\x00\x00\x00\x80\x00\x00\x00", 8) +
         std::string("\x00\x00\x03\x20\x00\x00\x00\x02\x00\x00\x01\x40", 12);
}

constexpr const char* kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=tunnel\r\nt=0 0\r\na=control:*\r\n"
    "m=audio 0 RTP/AVP 0\r\na=control:track1\r\n";

TEST_F(TunnelTest, AnRtspSessionRunsThroughTheTunnel) {
  replies.clear();
  FakeTunnelCamera camera({});
  const std::string base = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/live/";
  camera.set_reply([&base](const std::string& request) {
    if (request.starts_with("OPTIONS"))
      return FakeTunnelCamera::OkReply(request, "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n");
    if (request.starts_with("DESCRIBE"))
      return FakeTunnelCamera::OkReply(request, "Content-Base: " + base + "\r\nContent-Type: application/sdp\r\n",
                                       kSdp);
    if (request.starts_with("SETUP"))
      return FakeTunnelCamera::OkReply(request,
                                       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=11223344\r\n"
                                       "Session: 4711;timeout=60\r\n");
    return FakeTunnelCamera::OkReply(request, "Session: 4711\r\nRange: npt=0.000-\r\n");
  });
  Make(Uri("127.0.0.1", camera.port()));
  TransportRTSPClient* client = TransportRTSPClient::createNew(*env_, transport_, 0, "corvane-test");
  on_status_ = [client](transport::EConnectionStatus status) {
    if (status == transport::kConnected && client->PendingRequests()) client->SendPendingRequests();
  };

  client->sendOptionsCommand(&RecordReply);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 1; }));
  EXPECT_EQ(replies[0].result, 0);
  EXPECT_NE(replies[0].text.find("Public: OPTIONS"), std::string::npos);

  client->sendDescribeCommand(&RecordReply);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 2; }));
  ASSERT_EQ(replies[1].result, 0);
  EXPECT_EQ(replies[1].text, kSdp);

  transport::TransportMediaSession* session = transport::TransportMediaSession::createNew(*env_, transport_, kSdp);
  ASSERT_NE(session, nullptr);
  auto* audio = dynamic_cast<transport::TransportMediaSubsession*>(MediaSubsessionIterator(*session).next());
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(audio->initiate(-1));
  client->sendSetupCommand(*audio, &RecordReply, false, transport_->StreamUsingTcp(), false, true);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 3; }));
  ASSERT_EQ(replies[2].result, 0);
  EXPECT_EQ(audio->rtpChannel(), 0);
  EXPECT_EQ(audio->rtcpChannel(), 1);
  EXPECT_TRUE(audio->Register());

  Reader reader;
  reader.source = audio->readSource();
  reader.Next();
  client->sendPlayCommand(*session, &RecordReply, 0, -1, 1.0f, 1.0f, true);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 4; }));
  EXPECT_EQ(replies[3].result, 0);

  // Media in one burst, with a packet on a channel nobody set up, and a unit as long as a key frame's packet.
  const std::string first(160, '\x55'), second(1400, '\x2A');
  camera.SendDown(Frame(0, RtpPacket(1, 160, first)) + Frame(1, SenderReport()) + Frame(5, RtpPacket(9, 0, "stray")) +
                  Frame(0, RtpPacket(2, 320, second)));
  // The units reach the reader from the media scheduler, whose wake-up the transfers set off: no pass waits
  // in its select for them. (Left waiting, they would go out when libcurl's own timer next ends the select,
  // some 200 ms later here, or after the select's full second.)
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(bed_.RunUntil([&] { return reader.units.size() == 2; }));
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(100));
  EXPECT_EQ(reader.units, (std::vector<std::string>{first, second}));
  EXPECT_TRUE(audio->rtpSource()->hasBeenSynchronizedUsingRTCP());

  const std::vector<std::string> requests = camera.requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_TRUE(requests[2].starts_with("SETUP " + base + "track1 RTSP/1.0\r\n")) << requests[2];
  EXPECT_TRUE(errors_.empty()) << errors_[0].code << " " << errors_[0].text;

  Medium::close(session);
  Medium::close(client);
}

// The tunnel's replies reach the client inside libcurl's write callback. A reply handler may end the session
// there: it closes the client and lets go of the transport, which removes the transfers (once libcurl has
// returned) and drops what followed the reply in the same chunk.
TEST_F(TunnelTest, AReplyHandlerMayEndTheSessionInsideLibcurlsCallback) {
  replies.clear();
  FakeTunnelCamera camera({});
  camera.set_reply([](const std::string& request) {
    return FakeTunnelCamera::OkReply(request, "Public: OPTIONS\r\n") + Frame(0, RtpPacket(1, 0, "after")) +
           "RTSP/1.0 200 OK\r\nCSeq: 99\r\n\r\n";
  });
  Make(Uri("127.0.0.1", camera.port()));
  TransportRTSPClient* client = TransportRTSPClient::createNew(*env_, transport_, 0, "corvane-test");
  on_status_ = [client](transport::EConnectionStatus status) {
    if (status == transport::kConnected && client->PendingRequests()) client->SendPendingRequests();
  };
  after_reply = [this](TransportRTSPClient* replied) {
    on_status_ = nullptr;
    Medium::close(replied);
    transport_.reset();
  };
  client->sendOptionsCommand(&RecordReplyThenAct);
  ASSERT_TRUE(bed_.RunUntil([] { return replies.size() == 1; }));
  after_reply = nullptr;
  EXPECT_EQ(transport_, nullptr);
  ASSERT_TRUE(bed_.RunUntil([this] { return bed_.executor().GetStatistics().active == 0; }));
  for (int i = 0; i < 3; ++i) bed_.Pass();
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].result, 0);
  EXPECT_TRUE(errors_.empty()) << errors_[0].code << " " << errors_[0].text;
}

}  // namespace
}  // namespace corvane::test
