/*
 * Checks the text of outgoing RTSP messages: requests made by BuildRequest and the answers
 * AnswerServerRequest gives to requests from the server. BuildRequest returns the text, or nothing
 * plus an error that names the offending field. Exact strings fix the order of the headers, and a
 * round trip through MessageReader shows that the text can be parsed again. Server requests take
 * the opposite path, from text through the reader into the answer.
 */
#include "platform/media/rtsp/request_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/media/rtsp/message_reader.h"
#include "platform/media/rtsp/range_header.h"
#include "platform/media/rtsp/server_request.h"

namespace media {
namespace {

TEST(RequestBuilder, WritesTheHeadersThatAreSetInOrder) {
  RtspRequest play;
  play.method = "PLAY";
  play.uri = "rtsp://192.0.2.7/live/";
  play.cseq = 5;
  play.user_agent = "Corvane";
  play.session = "47112344";
  play.authorization = "Basic YWRtaW46MTIzNDU=";
  play.range = FormatNptRange(0);
  // Scale and speed are written with three decimals, and the sign is kept, so -2.5 becomes
  // "-2.500".
  play.scale = 1;
  play.speed = -2.5;
  std::string error;
  EXPECT_EQ(BuildRequest(play, error),
            "PLAY rtsp://192.0.2.7/live/ RTSP/1.0\r\nCSeq: 5\r\nUser-Agent: Corvane\r\nSession: 47112344\r\n"
            "Authorization: Basic YWRtaW46MTIzNDU=\r\nRange: npt=0.000-\r\nScale: 1.000\r\nSpeed: -2.500\r\n\r\n");

  RtspRequest set;
  set.method = "SET_PARAMETER";
  set.uri = "rtsp://192.0.2.7/live/";
  set.cseq = 9;
  set.content_type = "text/parameters";
  // Content-Length is derived from the body: 18 characters plus CR and LF make 20. Extra headers
  // come before the two content headers.
  set.body = "barparam: barstuff\r\n";
  set.extra_headers = {{"Require", "x-custom"}};
  EXPECT_EQ(BuildRequest(set, error),
            "SET_PARAMETER rtsp://192.0.2.7/live/ RTSP/1.0\r\nCSeq: 9\r\nRequire: x-custom\r\n"
            "Content-Type: text/parameters\r\nContent-Length: 20\r\n\r\nbarparam: barstuff\r\n");
}

TEST(RequestBuilder, RoundTripsThroughTheReader) {
  RtspRequest setup;
  setup.method = "SETUP";
  setup.uri = "rtsp://192.0.2.7/live/trackID=1";
  setup.cseq = 3;
  setup.transport = "RTP/AVP/TCP;unicast;interleaved=0-1";
  std::string error;
  const std::optional<std::string> text = BuildRequest(setup, error);
  // Has to stop the test, because the text is dereferenced when it is fed to the reader.
  ASSERT_TRUE(text);
  MessageReader reader;
  reader.Feed(*text);
  RtspMessage message;
  ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
  EXPECT_EQ(message.method, "SETUP");
  EXPECT_EQ(message.uri, setup.uri);
  EXPECT_EQ(message.cseq(), 3u);
  EXPECT_EQ(*message.headers.Find("transport"), setup.transport);
}

TEST(RequestBuilder, RefusesHeaderInjection) {
  struct Case {
    const char* name;
    // Damages one field of an otherwise good request. Lambdas without captures convert to this
    // plain function pointer.
    void (*spoil)(RtspRequest&);
    const char* error;
  };
  // CR, LF and NUL are each refused on their own, not just the CR LF pair, and in names as well as
  // in values. The NUL row passes its length, 9, because a plain C string would end after
  // "RTP/AVP". The URI must be neither empty nor contain a blank, since blanks separate the parts
  // of the request line.
  const Case cases[] = {
      {"session id with CR LF", [](RtspRequest& r) { r.session = "1234\r\nX-Evil: 1"; }, "Session"},
      {"bare LF in authorization", [](RtspRequest& r) { r.authorization = "Basic x\nX: y"; }, "Authorization"},
      {"bare CR in user agent", [](RtspRequest& r) { r.user_agent = "a\rb"; }, "User-Agent"},
      {"NUL in transport", [](RtspRequest& r) { r.transport.assign("RTP/AVP\0x", 9); }, "Transport"},
      {"line break in the URI", [](RtspRequest& r) { r.uri = "rtsp://cam/a\r\nX: 1"; }, "URI"},
      {"blank in the URI", [](RtspRequest& r) { r.uri = "rtsp://cam/a b"; }, "URI"},
      {"empty URI", [](RtspRequest& r) { r.uri.clear(); }, "URI"},
      {"method with a blank", [](RtspRequest& r) { r.method = "GET x"; }, "method"},
      {"extra header name",
       [](RtspRequest& r) {
         r.extra_headers = {{"X: y\r\nZ", "1"}};
       },
       "name"},
      {"extra header value",
       [](RtspRequest& r) {
         r.extra_headers = {{"X-Note", "a\r\n\r\nPLAY"}};
       },
       "X-Note"},
      {"content type",
       [](RtspRequest& r) {
         // The body gives the request something for the content type to describe.
         r.body.push_back('x');
         r.content_type = "text/plain\r\nX: 1";
       },
       "Content-Type"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Starts afresh for each row, so the spoiled field is the only possible reason for a refusal.
    RtspRequest request;
    request.method = "OPTIONS";
    request.uri = "rtsp://cam/live";
    request.cseq = 1;
    test.spoil(request);
    std::string error;
    EXPECT_EQ(BuildRequest(request, error), std::nullopt);
    EXPECT_NE(error.find(test.error), std::string::npos) << error;
    EXPECT_EQ(error.find("Evil"), std::string::npos) << error;  // values are not echoed
  }
}

TEST(ServerRequest, AnswersLivenessChecksAndRefusesTheRest) {
  struct Case {
    const char* name;
    const char* request;
    // Empty when nothing may be sent back.
    std::optional<std::string> answer;
  };
  // A GET_PARAMETER without a body is a liveness check and gets 200; with a body it asks for
  // values and gets 501. The answer repeats the CSeq, and the Session if there was one. Without a
  // CSeq the sender could not match an answer to its request, so none is made.
  const Case cases[] = {
      {"OPTIONS", "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n", "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n"},
      {"empty GET_PARAMETER keeps the session",
       "GET_PARAMETER rtsp://cam/live RTSP/1.0\r\nCSeq: 2\r\nSession: 4711\r\n\r\n",
       "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 4711\r\n\r\n"},
      {"GET_PARAMETER asking for a value",
       "GET_PARAMETER rtsp://cam/live RTSP/1.0\r\nCSeq: 3\r\nContent-Length: 8\r\n\r\npackets\n",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 3\r\n\r\n"},
      {"ANNOUNCE", "ANNOUNCE rtsp://cam/live RTSP/1.0\r\nCSeq: 4\r\nContent-Length: 5\r\n\r\nv=0\r\n",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 4\r\n\r\n"},
      {"REDIRECT", "REDIRECT rtsp://cam/live RTSP/1.0\r\nCSeq: 5\r\nSession: 9\r\n\r\n",
       "RTSP/1.0 501 Not Implemented\r\nCSeq: 5\r\nSession: 9\r\n\r\n"},
      {"no CSeq: ignored", "OPTIONS * RTSP/1.0\r\n\r\n", std::nullopt},
      {"a response is not answered", "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    MessageReader reader;
    reader.Feed(test.request);
    RtspMessage message;
    ASSERT_EQ(reader.Next(message), MessageReader::Status::kMessage);
    EXPECT_EQ(AnswerServerRequest(message), test.answer);
  }
  // Built by hand to put a bare CR into the session value whatever the reader does with such
  // input. The answer must leave that header out and still be sent, as repeating it would carry
  // the line break into the reply.
  RtspMessage spoiled;
  spoiled.kind = RtspMessage::Kind::Request;
  spoiled.method = "OPTIONS";
  spoiled.headers.Add("CSeq", "7");
  spoiled.headers.Add("Session", "9\rX: 1");
  EXPECT_EQ(AnswerServerRequest(spoiled), "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n");
}

}  // namespace
}  // namespace media
