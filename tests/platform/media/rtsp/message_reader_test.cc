/*
 * Feeds byte streams to MessageReader and HttpResponseReader and checks what comes out, however
 * the bytes are cut. For RTSP, Feed adds bytes and Next is then called until it stops returning
 * messages; its status tells whether more bytes are needed, an interleaved frame is in the way or
 * the stream is broken. The HTTP reader parses one response head and hands over the bytes behind
 * it. Both take limits, and the error tests look for a part of the error text.
 */
#include "platform/media/rtsp/message_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/http_response.h"

namespace media {
namespace {

// What a test expects of one message: its start line, a few headers and the body.
struct Expected {
  std::string start;  // "200 OK" for a response, "OPTIONS *" for a request
  // Only the headers worth checking, not the full list. Some names are spelled in another case
  // than in the stream to show that the lookup ignores case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// One byte stream and the messages it must produce, in order. The view points at a string literal,
// so it stays valid for the whole run.
struct StreamCase {
  const char* name;
  std::string_view stream;
  std::vector<Expected> messages;
};

// Replies and server requests as cameras send them. Each table row is also fed split at every position.
const StreamCase kStreams[] = {
    {"plain reply",
     "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN\r\n\r\n",
     {{"200 OK", {{"CSeq", "1"}, {"public", "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN"}}, ""}}},
    {"reply with SDP body",
     "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Type: application/sdp\r\nContent-Length: 29\r\n\r\n"
     "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n",
     {{"200 OK", {{"Content-Type", "application/sdp"}}, "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n"}}},
    {"bare LF line ends",
     "RTSP/1.0 200 OK\nCSeq: 3\nSession: 1234;timeout=30\n\n",
     {{"200 OK", {{"CSeq", "3"}, {"Session", "1234;timeout=30"}}, ""}}},
    {"stray line ends before and between",
     "\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 4\r\n\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n",
     {{"200 OK", {{"CSeq", "4"}}, ""}, {"200 OK", {{"CSeq", "5"}}, ""}}},
    {"header names in any case, trailing blanks",
     "RTSP/1.0 401 Unauthorized  \r\ncseq:6 \t\r\nWWW-AUTHENTICATE :  Basic realm=\"cam\"  \r\n\r\n",
     {{"401 Unauthorized", {{"CSeq", "6"}, {"www-authenticate", "Basic realm=\"cam\""}}, ""}}},
    {"folded header",
     "RTSP/1.0 200 OK\r\nCSeq: 7\r\nPublic: OPTIONS,\r\n  DESCRIBE,\r\n\tPLAY\r\n\r\n",
     {{"200 OK", {{"Public", "OPTIONS, DESCRIBE, PLAY"}}, ""}}},
    {"reason missing, line without colon skipped",
     "RTSP/1.0 454\r\nCSeq: 8\r\nthis is not a header\r\n\r\n",
     {{"454 ", {{"CSeq", "8"}}, ""}}},
    {"server requests between replies",
     "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n"
     "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n"
     "ANNOUNCE rtsp://cam/live RTSP/1.0\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nv=0\r\n",
     {{"OPTIONS *", {{"CSeq", "1"}}, ""},
      {"200 OK", {{"CSeq", "9"}}, ""},
      {"ANNOUNCE rtsp://cam/live", {{"CSeq", "2"}}, "v=0\r\n"}}},
    {"RTSP 2.0 response", "RTSP/2.0 200 OK\r\nCSeq: 10\r\n\r\n", {{"200 OK", {{"CSeq", "10"}}, ""}}},
};

// Drains the reader and passes the status that ended the loop out through `last`, so that callers
// can tell a pause from an error. The same message object goes into each Next call, so a body left
// over from an earlier message would show up in the comparison.
std::vector<RtspMessage> ReadAll(MessageReader& reader, MessageReader::Status& last) {
  std::vector<RtspMessage> messages;
  RtspMessage message;
  while ((last = reader.Next(message)) == MessageReader::Status::kMessage) messages.push_back(message);
  return messages;
}

// Feeds the stream in two pieces, split at `split`, and collects the messages.
std::vector<RtspMessage> ReadSplit(std::string_view stream, std::size_t split) {
  MessageReader reader;
  MessageReader::Status last{};
  // With a split of 0 this feeds an empty piece, which must be harmless.
  reader.Feed(stream.substr(0, split));
  std::vector<RtspMessage> messages = ReadAll(reader, last);
  // An incomplete message is a reason to wait, not an error. EXPECT is used since the ASSERT
  // macros return without a value and so do not compile in a function that returns a vector.
  EXPECT_EQ(last, MessageReader::Status::kNeedMore) << reader.error();
  reader.Feed(stream.substr(split));
  // The temporary vector lives until the loop ends, so its messages can be moved out.
  for (RtspMessage& message : ReadAll(reader, last)) messages.push_back(std::move(message));
  EXPECT_EQ(last, MessageReader::Status::kNeedMore) << reader.error();
  // Nothing may be left behind: bytes that stayed in the buffer would be taken for the start of
  // the next message.
  EXPECT_TRUE(reader.Buffered().empty());
  return messages;
}

// Returns void so that the ASSERT macros can be used; they leave this helper only, and the calling
// test goes on to its next split or row.
void ExpectMessages(const std::vector<RtspMessage>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    const RtspMessage& message = got[i];
    // The blank is added even when there is no reason text, which is why the table expects "454 "
    // with a trailing blank.
    const std::string start = message.is_response() ? std::to_string(message.status_code) + " " + message.reason
                                                    : message.method + " " + message.uri;
    EXPECT_EQ(start, want[i].start);
    for (const auto& [name, value] : want[i].headers) {
      const std::string* found = message.headers.Find(name);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(*found, value) << name;
    }
    EXPECT_EQ(message.body, want[i].body);
  }
}

TEST(RtspMessageReader, EverySplitGivesTheSameMessages) {
  for (const StreamCase& test : kStreams) {
    SCOPED_TRACE(test.name);
    // Runs up to and including the size, so that both ends, nothing first and nothing last, are
    // covered. The cuts also fall between CR and LF, inside the blank line and within bodies.
    for (std::size_t split = 0; split <= test.stream.size(); ++split) {
      SCOPED_TRACE(split);
      ExpectMessages(ReadSplit(test.stream, split), test.messages);
    }
  }
}

TEST(RtspMessageReader, OneByteAtATime) {
  for (const StreamCase& test : kStreams) {
    SCOPED_TRACE(test.name);
    MessageReader reader;
    std::vector<RtspMessage> messages;
    MessageReader::Status last{};
    // Calls Next after each single byte, so a message is tried many times before it is complete.
    // Two-piece splits cannot show state that goes wrong over repeated attempts.
    for (char c : test.stream) {
      reader.Feed(std::string_view(&c, 1));
      for (RtspMessage& message : ReadAll(reader, last)) messages.push_back(std::move(message));
      ASSERT_EQ(last, MessageReader::Status::kNeedMore) << reader.error();
    }
    ExpectMessages(messages, test.messages);
  }
}

TEST(RtspMessageReader, CSeqAndKinds) {
  MessageReader reader;
  // An unreadable CSeq does not spoil the message: the second one is delivered, and its cseq() is
  // empty.
  reader.Feed(
      "GET_PARAMETER rtsp://cam/live RTSP/1.0\r\nCSeq: 17\r\nSession: abc\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: x\r\n\r\n");
  RtspMessage message;
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
  EXPECT_FALSE(message.is_response());
  EXPECT_EQ(message.method, "GET_PARAMETER");
  EXPECT_EQ(message.version, "RTSP/1.0");
  EXPECT_EQ(message.cseq(), 17u);
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
  EXPECT_TRUE(message.is_response());
  EXPECT_EQ(message.cseq(), std::nullopt);
}

TEST(RtspMessageReader, StopsAtAnInterleavedFrameAndResumesAfterIt) {
  MessageReader reader;
  // A dollar sign, channel 1, the 16-bit length 3 with its high byte first, then three payload
  // bytes. The size 7 is given because the zero byte would otherwise end the string, and the
  // literal is split so that "abc" is not read as part of the hex escape.
  const std::string frame(
      "$\x01\x00\x03"
      "abc",
      7);
  reader.Feed("RTSP/1.0 200 OK\r\nCSeq: 5\r\n\r\n" + frame + "\r\nRTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n");
  RtspMessage message;
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
  // The reader only reports the frame and leaves it at the front of the buffer. The caller has to
  // take it out with Consume before Next can get any further.
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kInterleaved);
  EXPECT_EQ(reader.Buffered().substr(0, frame.size()), frame);
  // Exactly the 7 frame bytes are removed. The line end that follows is a stray one, which the
  // reader skips by itself before the next reply.
  reader.Consume(frame.size());
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
  EXPECT_EQ(message.cseq(), 6u);
  EXPECT_EQ(reader.Next(message), MessageReader::Status::kNeedMore);
}

// Also used by the HTTP test below. The stream is an owned string because some rows are built at
// run time or hold binary bytes.
struct ErrorCase {
  const char* name;
  std::string stream;
  std::string_view error;  // a part of the error text
};

TEST(RtspMessageReader, ReportsGarbageAndExceededCaps) {
  // Caps small enough for short rows to go over them.
  MessageLimits limits;
  limits.head.max_head_bytes = 256;
  limits.head.max_headers = 4;
  limits.max_body_bytes = 100;
  const ErrorCase cases[] = {
      {"not RTSP", "HTTP/1.1 400 Bad Request\r\n\r\n", "malformed RTSP start line \"HTTP/1.1 400 Bad Request\""},
      {"binary", std::string("\x80\x01\x02\x03\n\n", 6), "malformed RTSP start line \"????\""},
      {"status not three digits", "RTSP/1.0 20 OK\r\n\r\n", "malformed RTSP start line"},
      {"request without version", "OPTIONS *\r\n\r\n", "malformed RTSP start line"},
      {"endless head", "RTSP/1.0 200 OK\r\n" + std::string(300, 'x'), "header section exceeds 256 bytes"},
      {"long head, ended", "RTSP/1.0 200 OK\r\nX: " + std::string(300, 'x') + "\r\n\r\n", "exceeds 256 bytes"},
      {"too many headers", "RTSP/1.0 200 OK\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", "more than 4 headers"},
      {"body too large", "RTSP/1.0 200 OK\r\nContent-Length: 101\r\n\r\n", "body of 101 bytes exceeds 100"},
      {"negative length", "RTSP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", "Content-Length is not a number"},
      {"huge length", "RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", "not a number"},
      {"lengths disagree", "RTSP/1.0 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "disagree"},
  };
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.name);
    MessageReader reader(limits);
    reader.Feed(test.stream);
    RtspMessage message;
    ASSERT_EQ(reader.Next(message), MessageReader::Status::kError);
    EXPECT_NE(reader.error().find(test.error), std::string::npos) << reader.error();
    // The error stays, and the reader holds nothing more.
    reader.Feed("RTSP/1.0 200 OK\r\n\r\n");
    EXPECT_EQ(reader.Next(message), MessageReader::Status::kError);
    EXPECT_TRUE(reader.Buffered().empty());
  }
}

TEST(RtspMessageReader, HeadCapHoldsWhenBytesTrickleIn) {
  MessageLimits limits;
  limits.head.max_head_bytes = 1024;
  MessageReader reader(limits);
  reader.Feed("RTSP/1.0 200 OK\r\n");
  RtspMessage message;
  MessageReader::Status status = MessageReader::Status::kNeedMore;
  std::size_t fed = 0;
  // The bound on `fed` ends the loop if the reader never objects; the status is then still
  // kNeedMore and the last check fails.
  while (status == MessageReader::Status::kNeedMore && fed < 10000) {
    reader.Feed("X: y\r\n");
    fed += 6;
    status = reader.Next(message);
    // The allowance of 6 is one fed line, which may arrive before Next has had a chance to notice
    // the cap.
    EXPECT_LE(reader.Buffered().size(), limits.head.max_head_bytes + 6);
  }
  EXPECT_EQ(status, MessageReader::Status::kError);
}

// The content type is empty when the header is missing. `remaining` is the part of `bytes` that
// follows the head.
struct HttpCase {
  const char* name;
  std::string_view bytes;
  int status;
  std::string_view content_type;
  std::string_view remaining;
};

// Tunnel replies: the head, then whatever came with it belongs to the tunnelled stream.
const HttpCase kHttpReplies[] = {
    {"tunnel GET reply",
     "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\nCache-Control: no-cache\r\n\r\n", 200,
     "application/x-rtsp-tunnelled", ""},
    {"stream starts at once", "HTTP/1.1 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\nRTSP/1.0 200", 200,
     "application/x-rtsp-tunnelled", "RTSP/1.0 200"},
    {"bare LF, no reason", "HTTP/1.1 401\nWWW-Authenticate: Basic realm=\"cam\"\n\n", 401, "", ""},
    {"error page", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 5\r\n\r\n<h1/>", 404,
     "text/html", "<h1/>"},
};

TEST(HttpResponseReader, EverySplitGivesTheSameHead) {
  for (const HttpCase& test : kHttpReplies) {
    SCOPED_TRACE(test.name);
    for (std::size_t split = 0; split <= test.bytes.size(); ++split) {
      SCOPED_TRACE(split);
      HttpResponseReader reader;
      HttpResponseReader::Status status = reader.Feed(test.bytes.substr(0, split));
      // The second piece is fed only while the head is incomplete. Once it is complete, later
      // bytes belong to the stream and are not the reader's business.
      if (status == HttpResponseReader::Status::kNeedMore) status = reader.Feed(test.bytes.substr(split));
      ASSERT_EQ(status, HttpResponseReader::Status::kComplete) << reader.error();
      EXPECT_EQ(reader.head().status_code, test.status);
      const std::string* type = reader.head().headers.Find("content-type");
      // Turns a missing header into an empty view, to match the table without dereferencing null.
      EXPECT_EQ(type ? std::string_view(*type) : std::string_view(), test.content_type);
      // Bytes after the head are only what came with it: a split inside the stream part keeps the rest out.
      const std::size_t head_end = test.bytes.size() - test.remaining.size();
      // In the error page row the head is followed by 5 bytes. A split 2 bytes past the head
      // leaves "<h" here; a split inside the head brings the rest in the second piece, so all of
      // "<h1/>" remains.
      EXPECT_EQ(reader.Remaining(), split >= head_end ? test.bytes.substr(head_end, split - head_end) : test.remaining);
    }
  }
}

TEST(HttpResponseReader, RefusesGarbageAndEndlessHeads) {
  HeadLimits limits;
  limits.max_head_bytes = 128;
  // The version needs both numbers, so "HTTP/2" is refused even with a good status after it. The
  // endless row has 17 + 200 bytes and no blank line, which passes the cap of 128 while the head
  // is still open.
  const ErrorCase cases[] = {
      {"RTSP instead of HTTP", "RTSP/1.0 200 OK\r\n\r\n", "malformed HTTP status line"},
      {"HTTP/2 text", "HTTP/2 200 OK\r\n\r\n", "malformed HTTP status line"},
      {"status with letters", "HTTP/1.1 2x0 OK\r\n\r\n", "malformed HTTP status line"},
      {"endless", "HTTP/1.1 200 OK\r\n" + std::string(200, 'h'), "head exceeds 128 bytes"},
  };
  for (const ErrorCase& test : cases) {
    SCOPED_TRACE(test.name);
    HttpResponseReader reader(limits);
    EXPECT_EQ(reader.Feed(test.stream), HttpResponseReader::Status::kError);
    EXPECT_NE(reader.error().find(test.error), std::string::npos) << reader.error();
  }
}

}  // namespace
}  // namespace media
