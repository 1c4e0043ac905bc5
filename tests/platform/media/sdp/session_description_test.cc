#include "platform/media/sdp/session_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/sdp/control_url.h"
#include "platform/media/sdp/static_payload_types.h"

namespace media {
namespace {

// One usable media section as a test expects it: type, payload type, encoding, clock, channels, control URL.
struct ExpectedMedia {
  std::string media;
  unsigned payload_type;
  std::string encoding;
  std::uint32_t clock_rate;
  unsigned channels;
  std::string control_url;
};

struct SdpCase {
  const char* name;
  std::string_view sdp;
  std::string_view base;  // what the DESCRIBE reply gave as base URL
  std::string aggregate;  // the resolved session control URL
  std::vector<ExpectedMedia> media;
  std::size_t skipped;
};

// Descriptions of the kinds cameras send, written for these tests.
const SdpCase kCameraSdps[] = {
    {"H.264 with static G.711 audio, relative controls",
     "v=0\r\n"
     "o=- 1710000000 1 IN IP4 192.0.2.7\r\n"
     "s=Media Presentation\r\n"
     "c=IN IP4 0.0.0.0\r\n"
     "t=0 0\r\n"
     "a=control:*\r\n"
     "a=range:npt=0-\r\n"
     "m=video 0 RTP/AVP 96\r\n"
     "b=AS:4000\r\n"
     "a=rtpmap:96 H264/90000\r\n"
     "a=fmtp:96 packetization-mode=1;profile-level-id=4D0029;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==\r\n"
     "a=control:trackID=1\r\n"
     "m=audio 0 RTP/AVP 0\r\n"
     "a=control:trackID=2\r\n",
     "rtsp://192.0.2.7:554/live1.sdp/",
     "rtsp://192.0.2.7:554/live1.sdp/",
     {{"video", 96, "H264", 90000, 1, "rtsp://192.0.2.7:554/live1.sdp/trackID=1"},
      {"audio", 0, "PCMU", 8000, 1, "rtsp://192.0.2.7:554/live1.sdp/trackID=2"}},
     0},
    {"H.265 with absolute controls and a metadata stream",
     "v=0\r\n"
     "o=- 0 0 IN IP4 192.0.2.8\r\n"
     "s=Session streamed by camera\r\n"
     "t=0 0\r\n"
     "a=control:rtsp://192.0.2.8/Streaming/Channels/101\r\n"
     "m=video 0 RTP/AVP 98\r\n"
     "a=rtpmap:98 h265/90000\r\n"
     "a=fmtp:98 sprop-vps=QAEMAf//AWAAAAMAkAAAAwAAAwB4mZgJ; sprop-sps=QgEBAWAAAAMAkAAAAwAAAwB4oAPAgBDlmZpJMrwFAgAA; "
     "sprop-pps=RAHA8vA8kA==\r\n"
     "a=control:rtsp://192.0.2.8/Streaming/Channels/101/trackID=1\r\n"
     "m=application 0 RTP/AVP 107\r\n"
     "a=rtpmap:107 vnd.onvif.metadata/90000\r\n"
     "a=control:rtsp://192.0.2.8/Streaming/Channels/101/trackID=3\r\n",
     "rtsp://192.0.2.8/Streaming/Channels/101",
     "rtsp://192.0.2.8/Streaming/Channels/101",
     {{"video", 98, "H265", 90000, 1, "rtsp://192.0.2.8/Streaming/Channels/101/trackID=1"},
      {"application", 107, "VND.ONVIF.METADATA", 90000, 1, "rtsp://192.0.2.8/Streaming/Channels/101/trackID=3"}},
     0},
    {"MJPEG with a static payload type, bare LF and trailing blanks",
     "v=0\n"
     "o=- 1 1 IN IP4 192.0.2.9  \n"
     "s=jpeg \n"
     "m=video 0 RTP/AVP 26   \n"
     "a=control:track1 \n"
     "a=framerate:15\n",
     "rtsp://192.0.2.9/mjpeg",
     "rtsp://192.0.2.9/mjpeg",
     {{"video", 26, "JPEG", 90000, 1, "rtsp://192.0.2.9/mjpeg/track1"}},
     0},
    {"AAC audio with channels, MPEG-4 video, empty fmtp, no control at session level",
     "v=0\r\n"
     "s=\r\n"
     "m=video 0 RTP/AVP 96\r\n"
     "a=rtpmap:96 MP4V-ES/90000\r\n"
     "a=fmtp:96\r\n"
     "a=control:video\r\n"
     "m=audio 0 RTP/AVP 97\r\n"
     "a=rtpmap:97 mpeg4-generic/16000/2\r\n"
     "a=fmtp:97 streamtype=5;profile-level-id=15;mode=AAC-hbr;config=1410;SizeLength=13;IndexLength=3;"
     "IndexDeltaLength=3\r\n"
     "a=control:audio\r\n",
     "rtsp://192.0.2.10:8554/stream",
     "rtsp://192.0.2.10:8554/stream",
     {{"video", 96, "MP4V-ES", 90000, 1, "rtsp://192.0.2.10:8554/stream/video"},
      {"audio", 97, "MPEG4-GENERIC", 16000, 2, "rtsp://192.0.2.10:8554/stream/audio"}},
     0},
    {"sloppy: unknown lines, unusable sections skipped, the rest stays",
     "\r\n"
     "v=0\r\n"
     "this line means nothing\r\n"
     "x-vendor=1\r\n"
     "=\r\n"
     "s=Sloppy\r\n"
     "m=video 0 RTP/SAVP 96\r\n"  // encrypted: beyond us
     "a=rtpmap:96 H264/90000\r\n"
     "m=video 0 RTP/AVP 96\r\n"  // a dynamic type without rtpmap names nothing
     "a=control:trackID=0\r\n"
     "m=video abc RTP/AVP 96\r\n"  // no port
     "a=rtpmap:96 H264/90000\r\n"
     "m=video 0 RTP/AVP\r\n"  // no format at all
     "m=video 0 RTP/AVP 96 97\r\n"
     "a=rtpmap:96 H264/90000\r\n"
     "a=rtpmap:97 H264\r\n"  // no clock rate: this format goes, the section stays
     "a=fmtp:96 \r\n"
     "a=control:trackID=1\r\n"
     "m=audio 0 RTP/AVP 8 101\r\n"
     "a=rtpmap:101 telephone-event/8000\r\n"
     "a=control:trackID=2\r\n",
     "rtsp://192.0.2.11/ch0",
     "rtsp://192.0.2.11/ch0",
     {{"video", 96, "H264", 90000, 1, "rtsp://192.0.2.11/ch0/trackID=1"},
      {"audio", 8, "PCMA", 8000, 1, "rtsp://192.0.2.11/ch0/trackID=2"}},
     4},
    {"single stream with its control at session level only",
     "v=0\r\ns=one\r\na=control:rtsp://192.0.2.12/live\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n",
     "rtsp://192.0.2.12/live/",
     "rtsp://192.0.2.12/live",
     {{"video", 96, "H264", 90000, 1, "rtsp://192.0.2.12/live"}},
     0},
};

TEST(SessionDescription, CameraSamples) {
  for (const SdpCase& test : kCameraSdps) {
    SCOPED_TRACE(test.name);
    std::string error;
    std::optional<SessionDescription> session = ParseSessionDescription(test.sdp, error);
    ASSERT_TRUE(session) << error;
    ResolveControls(*session, test.base);
    EXPECT_EQ(session->control_url, test.aggregate);
    EXPECT_EQ(session->skipped_media, test.skipped);
    ASSERT_EQ(session->media.size(), test.media.size());
    for (std::size_t i = 0; i < test.media.size(); ++i) {
      const MediaDescription& media = session->media[i];
      const ExpectedMedia& want = test.media[i];
      EXPECT_EQ(media.media, want.media);
      ASSERT_FALSE(media.formats.empty());
      const RtpFormat& format = media.formats.front();
      EXPECT_EQ(format.payload_type, want.payload_type);
      EXPECT_EQ(format.encoding, want.encoding);
      EXPECT_EQ(format.clock_rate, want.clock_rate);
      EXPECT_EQ(format.channels, want.channels);
      EXPECT_EQ(media.control_url, want.control_url);
    }
  }
}

TEST(SessionDescription, KeepsWhatTheStreamsNeed) {
  std::string error;
  const std::optional<SessionDescription> session = ParseSessionDescription(kCameraSdps[0].sdp, error);
  ASSERT_TRUE(session) << error;
  EXPECT_EQ(session->name, "Media Presentation");
  EXPECT_EQ(session->range, "npt=0-");
  EXPECT_EQ(session->control, "*");
  const MediaDescription& video = session->media[0];
  EXPECT_EQ(video.connection, "IN IP4 0.0.0.0");  // the session's, inherited
  EXPECT_EQ(video.proto, "RTP/AVP");
  const RtpFormat& h264 = video.formats[0];
  EXPECT_FALSE(h264.from_static_table);
  EXPECT_EQ(h264.fmtp, "packetization-mode=1;profile-level-id=4D0029;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==");
  EXPECT_EQ(h264.parameters.Get("PACKETIZATION-MODE"), "1");
  EXPECT_EQ(h264.parameters.Get("sprop-parameter-sets"), "Z0IAH5WoFAFuQA==,aM48gA==");
  ASSERT_NE(video.attributes.Find("rtpmap"), nullptr);
  EXPECT_EQ(*video.attributes.Find("rtpmap"), "96 H264/90000");
  const RtpFormat& pcmu = session->media[1].formats[0];
  EXPECT_TRUE(pcmu.from_static_table);
  EXPECT_TRUE(pcmu.fmtp.empty());

  const std::optional<SessionDescription> aac = ParseSessionDescription(kCameraSdps[3].sdp, error);
  ASSERT_TRUE(aac) << error;
  EXPECT_TRUE(aac->media[0].formats[0].parameters.empty());  // "a=fmtp:96" with nothing after it
  EXPECT_EQ(aac->media[1].formats[0].parameters.Get("sizelength"), "13");
  EXPECT_EQ(aac->media[1].formats[0].parameters.Get("config"), "1410");
}

TEST(SessionDescription, PayloadTypesOfOneSection) {
  const std::string_view sdp =
      "v=0\r\n"
      "m=audio 5004/2 RTP/AVP 0 8 10 97 14 200 x 11\r\n"
      "a=rtpmap:8 pcma/8000\r\n"  // an rtpmap for a static type is taken as written
      "a=rtpmap:97 L16/8000/1\r\n"
      "a=rtpmap:11 L16/22050\r\n";
  std::string error;
  const std::optional<SessionDescription> session = ParseSessionDescription(sdp, error);
  ASSERT_TRUE(session) << error;
  const MediaDescription& audio = session->media.at(0);
  EXPECT_EQ(audio.port, 5004);
  EXPECT_EQ(audio.port_count, 2u);
  std::vector<std::string> formats;
  for (const RtpFormat& format : audio.formats) {
    formats.push_back(std::to_string(format.payload_type) + " " + format.encoding + "/" +
                      std::to_string(format.clock_rate) + "/" + std::to_string(format.channels));
  }
  EXPECT_EQ(formats, (std::vector<std::string>{"0 PCMU/8000/1", "8 PCMA/8000/1", "10 L16/44100/2", "97 L16/8000/1",
                                               "14 MPA/90000/1", "11 L16/22050/1"}));
  ASSERT_NE(audio.Format(11), nullptr);
  EXPECT_FALSE(audio.Format(11)->from_static_table);
  EXPECT_EQ(audio.Format(200), nullptr);
}

TEST(SessionDescription, RefusesWhatIsNotSdpOrTooLarge) {
  SdpLimits limits;
  limits.max_bytes = 4096;
  limits.max_line_bytes = 256;
  limits.max_lines = 50;
  limits.max_media = 3;
  limits.max_formats = 8;
  limits.max_attributes = 5;
  std::string many_media = "v=0\r\n";
  for (int i = 0; i < 4; ++i) many_media += "m=video 0 RTP/AVP 26\r\n";
  std::string many_attributes = "v=0\r\nm=video 0 RTP/AVP 26\r\n";
  for (int i = 0; i < 6; ++i) many_attributes += "a=x\r\n";
  struct Case {
    const char* name;
    std::string sdp;
    const char* error;
  };
  const Case cases[] = {
      {"an HTML page", "<html><body>401</body></html>", "no v= line"},
      {"empty", "", "no v= line"},
      {"too large", "v=0\r\n" + std::string(5000, 'x'), "exceeds 4096"},
      {"long line", "v=0\r\na=" + std::string(300, 'x') + "\r\n", "line exceeds 256"},
      {"many lines", "v=0\r\n" + std::string(60, '\n'), "more than 50 lines"},
      {"many media", many_media, "more than 3 media"},
      {"many formats", "v=0\r\nm=video 0 RTP/AVP 0 1 2 3 4 5 6 7 8\r\n", "more than 8 formats"},
      {"many attributes", many_attributes, "more than 5 attributes"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::string error;
    EXPECT_FALSE(ParseSessionDescription(test.sdp, error, limits));
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
  }
}

TEST(StaticPayloadTypes, Rfc3551Table) {
  struct Case {
    unsigned type;
    const char* encoding;
    std::uint32_t clock;
    unsigned channels;
  };
  const Case known[] = {{0, "PCMU", 8000, 1},  {8, "PCMA", 8000, 1},   {10, "L16", 44100, 2}, {11, "L16", 44100, 1},
                        {14, "MPA", 90000, 1}, {26, "JPEG", 90000, 1}, {32, "MPV", 90000, 1}, {9, "G722", 8000, 1}};
  for (const Case& test : known) {
    const StaticPayloadType* entry = FindStaticPayloadType(static_cast<std::uint8_t>(test.type));
    ASSERT_NE(entry, nullptr) << test.type;
    EXPECT_EQ(entry->encoding, test.encoding);
    EXPECT_EQ(entry->clock_rate, test.clock);
    EXPECT_EQ(entry->channels, test.channels);
  }
  for (unsigned unassigned : {1u, 2u, 19u, 24u, 27u, 35u, 72u, 96u, 127u}) {
    EXPECT_EQ(FindStaticPayloadType(static_cast<std::uint8_t>(unassigned)), nullptr) << unassigned;
  }
}

}  // namespace
}  // namespace media
