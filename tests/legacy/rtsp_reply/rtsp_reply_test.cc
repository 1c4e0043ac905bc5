// Reading a reply of the legacy RTSP client: the field map, when a reply is complete, and its log.
#include "legacy/rtsp_reply/rtsp_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/host/host_interface.h"
#include "support/host_capture.h"
#include "support/test_descriptor.h"

namespace corvane::legacy {
namespace {

// Feeds text to ReadRtspReply and tells its three outcomes apart: a whole reply returns true with
// its length, an incomplete one returns true with length 0, and one with an unfit body length
// returns false with an error text. Bytes behind a whole reply are left out of the length, so a
// caller knows where the next data begins. The last test logs a reply and compares the lines that
// reach the host. The body here has an empty line inside, which must neither end the reply nor
// take a number.
const std::string kSdp = "v=0\r\n\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n";
// The announced length is counted from kSdp, 50 bytes here. A change to kSdp moves it along, but
// not the "50" written out in the expected fields and log below.
const std::string kDescribe =
    "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(kSdp.size()) +
    "\r\n\r\n" + kSdp;

TEST(RtspReplyTest, FieldsAndBodyLines) {
  struct Case {
    const char* name;
    std::string text;
    std::int32_t status;
    ReplyFields fields;
  };
  // A header line splits at its first colon, equals sign or blank, so "X-Odd:a: b=c" gives the
  // value "a: b=c". Body lines are not split: "a=control:trackID=1" stays whole under "2". A
  // status too large for 32 bits becomes 2147483647, the largest value of its type.
  const Case cases[] = {
      {"setup reply",
       "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 1234ABCD;timeout=60\r\n\r\n",
       200,
       {{"CSeq", "2"}, {"Session", "1234ABCD;timeout=60"}}},
      {"no blank after the colon, delimiters inside the value",
       "RTSP/1.0 404 Not Found\r\nX-Odd:a: b=c\r\n\r\n",
       404,
       {{"X-Odd", "a: b=c"}}},
      {"names keep their case, later fields replace",
       "RTSP/1.0 200 OK\r\nsession: a\r\nSession=b\r\nSession c\r\n\r\n",
       200,
       {{"session", "a"}, {"Session", "c"}}},
      {"lines without a value are skipped", "RTSP/1.0 200 OK\r\nLonely\r\nEmpty: \r\n\r\n", 200, {}},
      {"status read from its digits", "RTSP/1.0   302x Moved\r\n\r\n", 302, {}},
      {"no digits read as 0", "RTSP/1.0 OK\r\n\r\n", 0, {}},
      {"status beyond 32 bits is held", "RTSP/1.0 99999999999\r\n\r\n", 2147483647, {}},
      {"body lines numbered, empty ones take no number",
       kDescribe,
       200,
       {{"CSeq", "1"},
        {"Content-Type", "application/sdp"},
        {"Content-Length", "50"},
        {"0", "v=0"},
        {"1", "m=video 0 RTP/AVP 96"},
        {"2", "a=control:trackID=1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RtspReply reply;
    std::size_t length = 0;
    std::string error;
    ASSERT_TRUE(ReadRtspReply(c.text, reply, length, error)) << error;
    EXPECT_EQ(length, c.text.size());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.fields, c.fields);
  }
}

TEST(RtspReplyTest, CompleteOnlyWithItsEmptyLineAndAnnouncedBody) {
  RtspReply reply;
  std::size_t length = 0;
  std::string error;
  // Every prefix of the reply waits, and leaves the reply as it was.
  for (std::size_t size = 0; size < kDescribe.size(); ++size) {
    // Set anew in each round, so a prefix that touches the status is caught at its own size.
    reply.status = -7;
    ASSERT_TRUE(ReadRtspReply(std::string_view(kDescribe).substr(0, size), reply, length, error)) << size;
    EXPECT_EQ(length, 0u) << size;
    EXPECT_EQ(reply.status, -7) << size;
  }
  // Bytes behind the reply, such as the media that follows a PLAY reply, are not part of it.
  const std::string media = std::string("$\x00\x00\x0c", 4) + std::string(12, '\x80');
  const std::string play = "RTSP/1.0 200 OK\r\nCSeq: 4\r\nSession: 77\r\n\r\n";
  // The DESCRIBE reply ends 50 bytes after its header's empty line, the PLAY reply at its empty
  // line, as it announces no body. The media string needs its explicit length of 4, because its
  // zero bytes would end a plain C string.
  for (const std::string& text : {kDescribe, play}) {
    ASSERT_TRUE(ReadRtspReply(text + media, reply, length, error));
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(reply.status, 200);
  }
  // A field name in another case announces nothing: the reply ends at its empty line.
  const std::string lower = "RTSP/1.0 200 OK\r\ncontent-length: 5\r\n\r\n";
  ASSERT_TRUE(ReadRtspReply(lower + "v=0\r\n", reply, length, error));
  EXPECT_EQ(length, lower.size());
  EXPECT_EQ(reply.fields.size(), 1u);
}

TEST(RtspReplyTest, UnfitBodyLengthIsAStreamError) {
  // 4194305 is one more than 4 MiB, and 99999999999 does not fit in 32 bits. Such a value is
  // refused at once instead of making the client wait for the body.
  for (const char* value : {"-1", "4194305", "99999999999"}) {
    SCOPED_TRACE(value);
    RtspReply reply;
    std::size_t length = 9;
    std::string error;
    EXPECT_FALSE(
        ReadRtspReply(std::string("RTSP/1.0 200 OK\r\nContent-Length: ") + value + "\r\n\r\n", reply, length, error));
    EXPECT_EQ(length, 0u);
    EXPECT_FALSE(error.empty());
  }
}

TEST(RtspReplyTest, StatusLineWithoutAFieldWaits) {
  // An empty line is not enough to complete a reply: the status line also needs something after
  // the protocol name. "RTSP/1.0 OK" has that and reads as status 0, while these texts return true
  // with length 0.
  for (const char* text : {"RTSP/1.0\r\n\r\n", "RTSP/1.0   \r\n\r\n", "\r\n\r\n"}) {
    SCOPED_TRACE(text);
    RtspReply reply;
    std::size_t length = 9;
    std::string error;
    EXPECT_TRUE(ReadRtspReply(text, reply, length, error));
    EXPECT_EQ(length, 0u);
  }
}

TEST(RtspReplyTest, LogListsFieldsInKeyOrder) {
  test::HostCapture host;
  RtspReply reply;
  std::size_t length = 0;
  std::string error;
  ASSERT_TRUE(ReadRtspReply(kDescribe, reply, length, error));
  LogRtspReply(reply, "DESCRIBE RESPONSE");
  // Keys compare byte by byte: digits come before letters, and "CSeq" before "Content-Length"
  // because a capital S sorts below a small o.
  const std::vector<std::string> expected = {
      "----------- START DESCRIBE RESPONSE -----------",
      "RETCODE = <200>",
      "<0> = <v=0>",
      "<1> = <m=video 0 RTP/AVP 96>",
      "<2> = <a=control:trackID=1>",
      "<CSeq> = <1>",
      "<Content-Length> = <50>",
      "<Content-Type> = <application/sdp>",
      "----------- END DESCRIBE RESPONSE -----------",
  };
  EXPECT_EQ(host.Logs(), expected);
  for (const test::CapturedRecord& log : host.Records(kHostRecordLog)) {
    EXPECT_EQ(log.record.value, kLogInfo);
    EXPECT_EQ(log.record.source, test::Descriptor().GetPluginId());
  }
}

}  // namespace
}  // namespace corvane::legacy
