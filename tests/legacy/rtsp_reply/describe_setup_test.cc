// What the legacy RTSP client takes from its DESCRIBE and SETUP replies.
#include <gtest/gtest.h>

#include <string>

#include "legacy/rtsp_reply/describe_reply.h"
#include "legacy/rtsp_reply/setup_reply.h"

namespace corvane::legacy {
namespace {

// Checks by table what the two parsers take from a reply: the track controls of a DESCRIBE reply,
// and the session and granted channels of a SETUP reply. The tables hold field maps rather than
// raw text, so Body() puts the SDP lines under the keys "0", "1", "2" and so on, as a reply that
// has been read holds them. The loops preset the track and session outputs to "stale", so a value
// that a parser does not overwrite shows up as a mismatch.
ReplyFields Body(std::initializer_list<const char*> lines) {
  ReplyFields fields{{"CSeq", "1"}, {"Content-Type", "application/sdp"}};
  int number = 0;
  for (const char* line : lines) fields[std::to_string(number++)] = line;
  return fields;
}

TEST(DescribeReplyTest, TrackControls) {
  struct Case {
    const char* name;
    ReplyFields fields;
    bool audioWanted;
    std::string video, audio, error;
  };
  // A control line goes to the media section that is still waiting for one, video first. In the
  // third case the video section has none when the audio section opens, so trackID=2 becomes the
  // video track and audio stays empty. A media line must begin in its first column: " m=video"
  // opens nothing, and trackID=9 is passed over.
  const Case cases[] = {
      {"video and audio",
       Body({"v=0", "m=video 0 RTP/AVP 96", "a=rtpmap:96 H264/90000", "a=control:trackID=1", "m=audio 0 RTP/AVP 0",
             "a=control:trackID=2"}),
       true, "trackID=1", "trackID=2", ""},
      {"audio not wanted is dropped",
       Body({"m=video 0 RTP/AVP 96", "a=control:trackID=1", "m=audio 0 RTP/AVP 0", "a=control:trackID=2"}), false,
       "trackID=1", "", ""},
      {"a video section without control takes the next one",
       Body({"m=video 0 RTP/AVP 96", "m=audio 0 RTP/AVP 0", "a=control:trackID=2"}), true, "trackID=2", "", ""},
      {"session-level control and a blank media line open nothing",
       Body({"a=control:*", " m=video 0 RTP/AVP 96", "a=control:trackID=9", "m=video 0 RTP/AVP 96",
             "a=control:rtsp://cam/live.sdp/track1"}),
       true, "rtsp://cam/live.sdp/track1", "", ""},
      {"no video control", Body({"m=audio 0 RTP/AVP 0", "a=control:trackID=2"}), true, "", "trackID=2",
       "Describe response missing video track ID."},
      {"no body", {{"CSeq", "1"}}, true, "", "", "Describe response missing video track ID."},
      {"control with a line break", Body({"m=video 0 RTP/AVP 96", "a=control:trackID=1\nInjected: yes"}), true,
       "trackID=1\nInjected: yes", "", "Describe response track ID holds a control character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string video = "stale", audio = "stale", error;
    // Success and an empty error text go together. A refused reply can still fill the outputs: the
    // line-break case returns false, yet video holds the whole value.
    EXPECT_EQ(ParseDescribeReply(c.fields, c.audioWanted, video, audio, error), c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(video, c.video);
    EXPECT_EQ(audio, c.audio);
  }
}

TEST(SetupReplyTest, SessionAndGrantedChannels) {
  const char* kBadTransport = "Setup response has missing or invalid transport or interleaved info.";
  struct Case {
    const char* name;
    ReplyFields fields;
    std::uint8_t rtp, rtcp;
    std::string session, error;
  };
  // One piece of Transport that grants the expected pair is enough, so 2-3 passes behind 0-1.
  // Equal numbers alone are not: 0-200 is refused although the caller expects 200. 4294967296 is 2
  // to the power of 32 and would pass as channel 0 if it were cut to 32 bits.
  const Case cases[] = {
      {"video pair",
       {{"Session", "12AB;timeout=60"}, {"Transport", "RTP/AVP/TCP;unicast;interleaved=0-1"}},
       0,
       1,
       "12AB;timeout=60",
       ""},
      {"second piece grants the audio pair",
       {{"Session", "s"}, {"Transport", "RTP/AVP/TCP;interleaved=0-1;interleaved=2-3"}},
       2,
       3,
       "s",
       ""},
      {"blanks before the numbers", {{"Session", "s"}, {"Transport", "interleaved= 2- 3"}}, 2, 3, "s", ""},
      {"another pair",
       {{"Session", "s"}, {"Transport", "RTP/AVP/TCP;unicast;interleaved=2-3"}},
       0,
       1,
       "s",
       kBadTransport},
      {"channel above 127", {{"Session", "s"}, {"Transport", "interleaved=0-200"}}, 0, 200, "s", kBadTransport},
      {"overflowing channel", {{"Session", "s"}, {"Transport", "interleaved=4294967296-1"}}, 0, 1, "s", kBadTransport},
      {"no dash", {{"Session", "s"}, {"Transport", "interleaved=0"}}, 0, 1, "s", kBadTransport},
      {"no transport", {{"Session", "s"}}, 0, 1, "s", kBadTransport},
      {"no session", {{"Transport", "interleaved=0-1"}}, 0, 1, "", "Setup response missing session ID."},
      {"session name in lower case",
       {{"session", "s"}, {"Transport", "interleaved=0-1"}},
       0,
       1,
       "",
       "Setup response missing session ID."},
      {"session with a control character",
       {{"Session", "s\rInjected: 1"}, {"Transport", "interleaved=0-1"}},
       0,
       1,
       "s\rInjected: 1",
       "Setup response session ID holds a control character."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string session = "stale", error = "stale";
    EXPECT_EQ(ParseSetupReply(c.fields, c.rtp, c.rtcp, session, error), c.error.empty());
    // On success the text is not compared, so the parser may leave the old one in place.
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error);
    }
    // The session is set even when the transport is refused, and emptied when the reply has none.
    EXPECT_EQ(session, c.session);
  }
}

}  // namespace
}  // namespace corvane::legacy
