// The older firmware's RTSP, played as the plug-in's own client plays it, over interleaved TCP: the frame
// header in an info struct of each frame's first packet, MPEG-4 and H.264 pictures that decode like the
// clips, audio frames of one packet each, the events, and a session that plays without keep-alives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "camera_sim/legacy_fixture.h"
#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// The plug-in's requests: DESCRIBE, SETUP of each track, PLAY, with its authorization lines when asked.
struct OlderPlayer {
  RtspClient& client;
  std::string path;
  bool authorise = false;

  std::vector<std::string> Lines(std::vector<std::string> lines) const {
    if (authorise) {
      lines.push_back("WWW-Authenticate: Basic realm=\"streaming_server\"");
      lines.push_back(BasicAuthorizationLine("root", "secret"));
    }
    return lines;
  }
  RtspReply Describe() const {
    return client.Request("DESCRIBE", client.Url(path), Lines({"Accept: application/sdp", "User-Agent: RTPQuPlayer"}));
  }
  // SETUP of video and (when `audio`) audio, then PLAY; false when a step is refused.
  bool Play(bool audio) const {
    RtspReply reply = client.Request("SETUP", client.Url(path + "/trackID=1"),
                                     Lines({"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"}));
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.Header("transport").find("interleaved=0-1"), std::string::npos);
    const std::string session = reply.Header("session");
    if (audio) {
      reply = client.Request("SETUP", client.Url(path + "/trackID=2"),
                             Lines({"Transport: RTP/AVP/TCP;unicast;interleaved=2-3", "Session: " + session}));
      EXPECT_EQ(reply.status, 200);
    }
    reply = client.Request("PLAY", client.Url(path), Lines({"Range:npt=-", "Session: " + reply.Header("session")}));
    EXPECT_EQ(reply.status, 200);
    return reply.status == 200 && !session.empty();
  }
};

// A frame as the older client assembles it: the packet with X opens it, the marker ends it.
struct Assembled {
  std::uint8_t channel = 0;
  FrameHeader header;
  std::vector<std::string> payloads;  // of each packet, in order
  std::string Joined() const {
    std::string joined;
    for (const std::string& payload : payloads) joined += payload;
    return joined;
  }
};

// The frame header of an opening packet's extension: profile and length words, zero bytes, an app_data
// info struct (type 1, a one-byte length) that ends with the extension, so that the payload follows it.
std::optional<FrameHeader> InfoStruct(const std::string& extension) {
  std::size_t at = 4;
  while (at < extension.size() && extension[at] == '\0') ++at;
  if (at + 2 > extension.size() || extension[at] != 1) return std::nullopt;
  const auto length = static_cast<std::size_t>(static_cast<unsigned char>(extension[at + 1]));
  if (length >= 0x80 || at + 2 + length != extension.size()) return std::nullopt;
  auto header = ReadFrameHeader(extension.substr(at + 2));
  if (!header || header->size() != length) return std::nullopt;
  return header;
}

class FrameReader {
 public:
  explicit FrameReader(RtspClient& client) : client_(client) {}

  // The next frame of either channel; none (with a test failure) when a packet breaks the framing.
  std::optional<Assembled> Next() {
    while (auto packet = client_.NextPacket()) {
      Assembled& open = packet->channel == 0 ? video_ : audio_;
      if (!packet->extension.empty()) {
        const auto header = InfoStruct(packet->extension);
        EXPECT_TRUE(header.has_value()) << "channel " << int{packet->channel};
        if (!header) return std::nullopt;
        EXPECT_TRUE(open.payloads.empty()) << "a frame opens before the last one ended";
        open = Assembled{packet->channel, *header, {}};
      } else {
        EXPECT_FALSE(open.payloads.empty()) << "a packet continues no frame";
      }
      if (packet->channel == 0) units_.Add(*packet);
      open.payloads.push_back(packet->payload);
      if (packet->marker) return std::exchange(open, Assembled{});
    }
    return std::nullopt;
  }
  H264Units& units() { return units_; }

 private:
  RtspClient& client_;
  Assembled video_;
  Assembled audio_;
  H264Units units_;
};

TEST(OlderRtsp, StreamsMpeg4AndAudioInFramesThatDecodeLikeTheClips) {
  const struct {
    const char* model;
    const char* path;
  } cases[] = {
      {"legacy_global", "live.sdp"},        // network_rtsp_s0_accessname, no authorization (disable)
      {"legacy_dotted_small", "live.sdp"},  // network.accessname, security.enablertspauth 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    auto camera = StartOlderCamera(c.model);
    ASSERT_NE(camera, nullptr);
    RtspClient client(camera->rtsp_port());
    const OlderPlayer player{client, c.path};
    const RtspReply described = player.Describe();
    ASSERT_EQ(described.status, 200);
    EXPECT_NE(described.body.find("a=rtpmap:96 MP4V-ES/90000\r\n"), std::string::npos) << described.body;
    EXPECT_NE(described.body.find(";config=000001B0"), std::string::npos) << described.body;
    EXPECT_NE(described.body.find("a=control:trackID=2"), std::string::npos) << described.body;
    ASSERT_TRUE(player.Play(true));

    FrameReader reader(client);
    std::string video;
    std::string audio;
    int pictures = 0;
    while (pictures < kMpeg4Pictures + kMpeg4KeyInterval) {
      const auto frame = reader.Next();
      ASSERT_TRUE(frame.has_value());
      if (frame->channel == 2) {
        EXPECT_EQ(frame->header.tag, "PCMU");
        EXPECT_EQ(frame->header.words.size(), 0u) << "no extension words for audio";
        EXPECT_EQ(frame->payloads.size(), 1u) << "an audio frame is one packet";
        audio += frame->Joined();
        continue;
      }
      EXPECT_EQ(frame->header.tag, "MP4V");
      EXPECT_EQ(frame->header.type(), pictures % kMpeg4KeyInterval == 0 ? 0 : 1) << "picture " << pictures;
      EXPECT_EQ(frame->header.length, frame->Joined().size());
      video += frame->Joined();
      ++pictures;
    }
    const std::string path = WriteTestFile("rtsp.m4v", video);
    EXPECT_TRUE(DecodeLikeTheClip(DecodedPictures(path, "m4v"), DecodedClip(OlderClips().mpeg4, "m4v")));
    const std::string clip = ReadWholeFile(Clips().audio);
    ASSERT_GE(audio.size(), 160u);
    EXPECT_EQ(audio, clip.substr(0, audio.size()));
  }
}

TEST(OlderRtsp, StreamsH264WithTheParameterSetsInFrontOfEveryKeyPicture) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  EXPECT_EQ(OlderPlayer({client, "live1.sdp"}).Describe().status, 401) << "authmode basic";
  const OlderPlayer player{client, "live1.sdp", true};
  const RtspReply described = player.Describe();
  ASSERT_EQ(described.status, 200);
  EXPECT_NE(described.body.find("H264/90000"), std::string::npos);
  ASSERT_TRUE(player.Play(false));

  FrameReader reader(client);
  for (int picture = 0; picture < kClipPictures + kKeyInterval; ++picture) {
    const std::size_t before = reader.units().units().size();
    const auto frame = reader.Next();
    ASSERT_TRUE(frame.has_value());
    ASSERT_EQ(frame->channel, 0) << "no audio was set up";
    EXPECT_EQ(frame->header.tag, "H264");
    const std::vector<std::string>& units = reader.units().units();
    ASSERT_GT(units.size(), before);
    const bool key = std::any_of(units.begin() + static_cast<std::ptrdiff_t>(before), units.end(),
                                 [](const std::string& unit) { return (unit[0] & 0x1f) == 5; });
    EXPECT_EQ(key, picture % kKeyInterval == 0) << "picture " << picture;
    if (key) {
      EXPECT_EQ(units[before][0] & 0x1f, 7) << "picture " << picture;
      EXPECT_EQ(units[before + 1][0] & 0x1f, 8) << "picture " << picture;
      EXPECT_EQ(frame->header.type(), 0);
    }
  }
  std::string annex_b;
  for (const std::string& unit : reader.units().units()) annex_b += std::string("\0\0\0\1", 4) + unit;
  const std::string path = WriteTestFile("rtsp.h264", annex_b);
  EXPECT_TRUE(DecodeLikeTheClip(DecodedPictures(path, "h264"), DecodedClip(Clips().video, "h264")));

  // The second stream is set as Motion JPEG, which goes over HTTP: nothing to describe over RTSP.
  RtspClient other(camera->rtsp_port());
  EXPECT_EQ(OlderPlayer({other, "live2.sdp", true}).Describe().status, 503);
}

TEST(OlderRtsp, TheFrameHeaderCarriesTheEventsAndACorruptionOnce) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  ASSERT_TRUE((OlderPlayer{client, "live1.sdp", true}.Play(false)));
  FrameReader reader(client);
  camera->SetMotion(0, true);
  camera->SetInput(3, true);
  camera->SetInput(4, true);
  camera->SetPir(true);
  std::optional<Assembled> busy;
  for (int i = 0; i < 10 && !(busy && busy->header.pir_item() == 0xe1); ++i) busy = reader.Next();
  ASSERT_TRUE(busy.has_value());
  EXPECT_TRUE(busy->header.motion(0));
  EXPECT_TRUE(busy->header.input(3) && busy->header.input(4));
  EXPECT_FALSE(busy->header.video_loss());

  camera->CorruptStreams();
  int corrupt = 0;
  for (int i = 0; i < 8; ++i) {
    const auto frame = reader.Next();
    ASSERT_TRUE(frame.has_value());
    corrupt += frame->header.tag == "XXXX" ? 1 : 0;
  }
  EXPECT_EQ(corrupt, 1);
}

TEST(OlderRtsp, APlayingSessionNeedsNoKeepAlive) {
  CameraOptions options;
  options.rtsp_session_timeout = 200ms;
  auto camera = StartOlderCamera("legacy_global", options);
  ASSERT_NE(camera, nullptr);
  RtspClient idle(camera->rtsp_port());
  EXPECT_EQ(OlderPlayer({idle, "live.sdp"}).Describe().status, 200);
  RtspClient playing(camera->rtsp_port());
  ASSERT_TRUE((OlderPlayer{playing, "live.sdp"}.Play(false)));
  const auto played = std::chrono::steady_clock::now();
  EXPECT_EQ(idle.WaitForEnd(2s), ConnectionEnd::kClosed) << "a connection that does not play times out";
  // Well past the time-out the playing session goes on.
  while (std::chrono::steady_clock::now() - played < 3 * options.rtsp_session_timeout) {
    ASSERT_TRUE(playing.NextPacket(100ms).has_value());
  }
}

}  // namespace
}  // namespace corvane::camera_sim::test
