/*
 * Checks the helpers that read RTSP reply headers and turn a reply into text, without a client or
 * a transport. RTP-Info is first parsed into entries, and each stream then looks up its own among
 * them. The other tests pick one transport out of a reply's list and write a reply out for a
 * handler.
 */
#include "platform/media/transport/rtsp_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media {
namespace {

struct RtpInfoCase {
  const char* name;
  const char* header;
  const char* stream_url;
  const char* control;
  std::size_t index;
  std::size_t streams;
  int want;  // index of the entry found, -1: none
};

// The URL or control is matched first, and position counts only if nothing matches and there are
// as many entries as streams. In the first case index 0 still finds entry 1, because its URL
// matches. "xt2" ends in "t2" but is a different path segment, so it does not match.
const RtpInfoCase kRtpInfo[] = {
    {"by control url", "url=rtsp://c/live/t1;seq=1;rtptime=1,url=rtsp://c/live/t2;seq=2;rtptime=2", "rtsp://c/live/t2",
     "t2", 0, 1, 1},
    {"another host, same track", "url=rtsp://10.0.0.9/live/t2;seq=1;rtptime=5", "rtsp://c/live/t2", "t2", 1, 2, 0},
    {"the control alone", "url=trackID=2;seq=1;rtptime=5", "rtsp://c/live/trackID=2", "trackID=2", 0, 2, 0},
    {"a longer track is another track", "url=rtsp://c/live/xt2;seq=1;rtptime=5", "rtsp://c/live/t2", "t2", 0, 2, -1},
    {"by position when counts agree", "url=rtsp://c/a;seq=1;rtptime=1,url=rtsp://c/b;seq=1;rtptime=2",
     "rtsp://c/live/t2", "t2", 1, 2, 1},
    {"one entry for two streams", "url=rtsp://c/a;seq=1;rtptime=1", "rtsp://c/live/t2", "t2", 0, 2, -1},
    {"no header", "", "rtsp://c/live/t2", "t2", 0, 1, -1},
};

TEST(RtspReply, FindsEachStreamsRtpInfoEntry) {
  for (const RtpInfoCase& test : kRtpInfo) {
    SCOPED_TRACE(test.name);
    const std::vector<RtpInfoEntry> entries = ParseRtpInfoHeader(test.header);
    const RtpInfoEntry* found = FindRtpInfoEntry(entries, test.stream_url, test.control, test.index, test.streams);
    if (test.want < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      // The addresses are compared: the result points into entries, which must outlive it.
      EXPECT_EQ(found, &entries[static_cast<std::size_t>(test.want)]);
    }
  }
}

TEST(RtspReply, TakesTheTransportOfTheLowerTransportAskedFor) {
  RtspMessage reply;
  // One header offers two transports separated by a comma; the flag chooses between them, true for
  // the interleaved one.
  reply.headers.Add("Transport", "RTP/AVP;unicast;server_port=7000-7001,RTP/AVP/TCP;unicast;interleaved=4-5");
  const std::optional<TransportParameters> tcp = ConfirmedTransport(reply, true);
  ASSERT_TRUE(tcp.has_value());
  EXPECT_EQ(tcp->interleaved, (ChannelPair{4, 5}));
  const std::optional<TransportParameters> udp = ConfirmedTransport(reply, false);
  ASSERT_TRUE(udp.has_value());
  EXPECT_EQ(udp->server_port, (ChannelPair{7000, 7001}));
  EXPECT_FALSE(ConfirmedTransport(RtspMessage(), true).has_value());
}

TEST(RtspReply, WritesTheReplyForItsHandler) {
  RtspMessage reply;
  reply.version = "RTSP/1.0";
  reply.status_code = 454;
  // The length 18 takes in the control byte after the 17 letters and spaces. ReplyText keeps that
  // byte as it came, while StatusText shows it as a question mark.
  reply.reason = std::string("Session Not Found\x01", 18);
  reply.headers.Add("CSeq", "4");
  reply.body = "x";
  EXPECT_EQ(ReplyText(reply), std::string("RTSP/1.0 454 Session Not Found\x01\r\nCSeq: 4\r\n\r\nx"));
  EXPECT_EQ(StatusText(reply), "454 Session Not Found?") << "the camera's bytes made printable";
}

}  // namespace
}  // namespace media
