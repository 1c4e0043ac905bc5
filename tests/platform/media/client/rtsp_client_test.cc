// The RTSP client against a scripted camera: requests as they go out, replies as they come back in any
// split, and what each handler is told.
#include "platform/media/transport/rtsp_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/client/client_test_util.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/session/media_session.h"

namespace media::test {
namespace {

using transport::TransportMediaSession;
using transport::TransportMediaSubsession;

// Advance counts in microseconds, so 31 * kSecondUs moves the clock just past the client's 30 s
// reply limit.
constexpr std::int64_t kSecondUs = 1'000'000;

// Two streams whose controls are relative, so each request URL the tests expect comes from joining
// a control to the base that the DESCRIBE reply gave. The audio stream needs no rtpmap, because
// payload type 0 is statically assigned in the RTP/AVP profile. Tests index the streams in the
// order of the m= lines: 0 is video, 1 is audio.
const char kSdp[] =
    "v=0\r\n"
    "o=- 1 1 IN IP4 192.0.2.7\r\n"
    "s=Live\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "t=0 0\r\n"
    "a=control:*\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==\r\n"
    "a=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 0\r\n"
    "a=control:trackID=2\r\n";

std::string HeaderOf(const RtspMessage& message, const char* name) {
  const std::string* value = message.headers.Find(name);
  return value != nullptr ? *value : "<none>";
}

class RtspClientTest : public ClientTest {
 protected:
  // A session made from the SDP, as the session driver makes it from the DESCRIBE reply.
  std::unique_ptr<TransportMediaSession, void (*)(Medium*)> MakeSession(const char* sdp = kSdp) {
    // The deleter is Medium::close, so a session leaves through the media library's own closing
    // call and not through delete.
    return {TransportMediaSession::createNew(*media_.env, transport_, sdp), Medium::close};
  }
  // The pointers are borrowed: they hold only while the session lives. A subsession of another
  // type would show up as a null entry, because dynamic_cast yields null for it.
  std::vector<TransportMediaSubsession*> Streams(const MediaSession& session) {
    std::vector<TransportMediaSubsession*> streams;
    MediaSubsessionIterator iterator(session);
    while (MediaSubsession* subsession = iterator.next()) {
      streams.push_back(dynamic_cast<TransportMediaSubsession*>(subsession));
    }
    return streams;
  }
};

// calls() grows over the whole test, one entry for each reply that had a handler, so calls()[n]
// belongs to the n-th such request counted from 0. The steps build on each other: the DESCRIBE
// reply sets the base URL, the first SETUP reply sets the session id, and later requests carry
// both.
TEST_F(RtspClientTest, RunsASessionFromOptionsToTeardown) {
  client_->setUserAgentString("RTPQuPlayer");
  EXPECT_EQ(client_->sessionTimeoutParameter(), 0u);

  // The return value is the request's CSeq. It is given out at the send call, although the
  // transport is not connected yet and the request only goes out with Connect.
  EXPECT_EQ(client_->sendOptionsCommand(RecordReply), 1u);
  Connect();
  RtspMessage request = transport_->Last();
  EXPECT_EQ(request.method, "OPTIONS");
  EXPECT_EQ(request.uri, kCameraUrl);
  EXPECT_EQ(HeaderOf(request, "User-Agent"), "RTPQuPlayer");
  transport_->Answer("200 OK", "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, GET_PARAMETER\r\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].result, 0);
  EXPECT_NE(calls()[0].text.find("Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY, GET_PARAMETER"), std::string::npos);

  // No Session header may appear before a SETUP reply has named a session, which is why it is
  // checked here and again on the first SETUP.
  client_->sendDescribeCommand(RecordReply);
  request = transport_->Last();
  EXPECT_EQ(request.method, "DESCRIBE");
  EXPECT_EQ(HeaderOf(request, "Accept"), "application/sdp");
  EXPECT_EQ(HeaderOf(request, "Session"), "<none>");
  transport_->Answer("200 OK", "Content-Base: rtsp://192.0.2.7:554/live/\r\nContent-Type: application/sdp\r\n", kSdp);
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].result, 0);
  EXPECT_EQ(calls()[1].text, kSdp);

  // The session is built from the text that the handler received and not from kSdp directly, so
  // the body has to survive the client unchanged.
  auto session = MakeSession(calls()[1].text.c_str());
  ASSERT_NE(session, nullptr);
  const std::vector<TransportMediaSubsession*> streams = Streams(*session);
  ASSERT_EQ(streams.size(), 2u);

  // SETUP asks for channels 2k, 2k+1; the camera may hand out others, and the client takes them.
  ASSERT_TRUE(streams[0]->initiate(-1));
  client_->sendSetupCommand(*streams[0], RecordReply, false, true, false, true);
  request = transport_->Last();
  EXPECT_EQ(request.method, "SETUP");
  EXPECT_EQ(request.uri, "rtsp://192.0.2.7:554/live/trackID=1");
  EXPECT_EQ(HeaderOf(request, "Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1");
  EXPECT_EQ(HeaderOf(request, "Session"), "<none>");
  transport_->Answer("200 OK",
                     "Session: 12345678;timeout=30\r\n"
                     "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=1A2B3C4D\r\n");
  ASSERT_EQ(calls().size(), 3u);
  EXPECT_EQ(calls()[2].result, 0);
  // The Session header is split at the semicolon: "12345678" becomes the id and timeout=30 the
  // session timeout. The ssrc in the Transport header is read as hexadecimal.
  EXPECT_EQ(client_->sessionTimeoutParameter(), 30u);
  EXPECT_EQ(streams[0]->ssrc(), 0x1A2B3C4Du);
  EXPECT_STREQ(streams[0]->sessionId(), "12345678");

  ASSERT_TRUE(streams[1]->initiate(-1));
  client_->sendSetupCommand(*streams[1], RecordReply, false, true, false, true);
  request = transport_->Last();
  EXPECT_EQ(request.uri, "rtsp://192.0.2.7:554/live/trackID=2");
  EXPECT_EQ(HeaderOf(request, "Transport"), "RTP/AVP/TCP;unicast;interleaved=2-3");
  EXPECT_EQ(HeaderOf(request, "Session"), "12345678");
  transport_->Answer("200 OK", "Session: 12345678\r\nTransport: RTP/AVP/TCP;unicast;interleaved=6-7\r\n");
  // The request asked for 2-3 and the reply said 6-7. The reply wins, as the camera will tag its
  // interleaved frames with the channels it named.
  EXPECT_EQ(streams[1]->rtpChannel(), 6u);
  EXPECT_EQ(streams[1]->rtcpChannel(), 7u);
  // The latest SETUP reply decides the timeout: the 30 of the first stream is not kept, and 60,
  // the default of RTSP, takes its place.
  EXPECT_EQ(client_->sessionTimeoutParameter(), 60u);  // this reply named no timeout

  // Registration comes before PLAY because interleaved data can arrive as soon as the camera
  // starts to play, and by then the transport has to know which stream owns a channel.
  for (TransportMediaSubsession* stream : streams) EXPECT_TRUE(stream->Register());
  ASSERT_EQ(transport_->registered.size(), 2u);
  EXPECT_EQ(transport_->registered[1].get(), streams[1]);

  // The end of -1 leaves the range open and a scale of 1.0 writes no Scale header. The reply lands
  // in calls()[4], since the second SETUP took calls()[3].
  client_->sendPlayCommand(*session, RecordReply, 0, -1, 1.0f, 1.0f, true);
  request = transport_->Last();
  EXPECT_EQ(request.method, "PLAY");
  // PLAY addresses the whole session: a=control:* resolves to the Content-Base itself, with no
  // track appended.
  EXPECT_EQ(request.uri, "rtsp://192.0.2.7:554/live/");
  EXPECT_EQ(HeaderOf(request, "Range"), "npt=0.000-");
  EXPECT_EQ(HeaderOf(request, "Scale"), "<none>");
  EXPECT_EQ(HeaderOf(request, "Session"), "12345678");
  transport_->Answer("200 OK",
                     "Session: 12345678\r\nRange: npt=0.000-\r\n"
                     "RTP-Info: url=rtsp://192.0.2.7:554/live/trackID=1;seq=1;rtptime=1000,"
                     "url=rtsp://192.0.2.7:554/live/trackID=2;seq=7;rtptime=2000\r\n");
  ASSERT_EQ(calls().size(), 5u);
  EXPECT_EQ(calls()[4].result, 0);

  // A keep-alive without a handler: the reply is taken and nobody is called.
  client_->sendGetParameterCommand(*session, nullptr, nullptr);
  request = transport_->Last();
  EXPECT_EQ(request.method, "GET_PARAMETER");
  EXPECT_EQ(request.uri, "rtsp://192.0.2.7:554/live/");
  EXPECT_EQ(HeaderOf(request, "Content-Length"), "<none>");
  transport_->Answer("200 OK", "Session: 12345678\r\n");
  EXPECT_EQ(calls().size(), 5u);

  client_->sendTeardownCommand(*session, RecordReply);
  request = transport_->Last();
  EXPECT_EQ(request.method, "TEARDOWN");
  EXPECT_EQ(HeaderOf(request, "Session"), "12345678");
  transport_->Answer("200 OK");
  ASSERT_EQ(calls().size(), 6u);
  EXPECT_EQ(calls()[5].result, 0);
  // Teardown puts the timeout back to 0, the value it had before any SETUP.
  EXPECT_EQ(client_->sessionTimeoutParameter(), 0u);

  // Seven requests went out: OPTIONS, DESCRIBE, two SETUPs, PLAY, GET_PARAMETER and TEARDOWN.
  // Their numbers must run from 1 to 7 without a gap, and the keep-alive that has no handler uses
  // one up as well. A request without a CSeq fails the comparison, and value_or keeps the loop
  // going.
  std::uint32_t cseq = 0;
  for (const RtspMessage& sent : transport_->Requests()) {
    EXPECT_EQ(sent.cseq(), cseq + 1) << sent.method;
    cseq = sent.cseq().value_or(0);
  }
  EXPECT_EQ(cseq, 7u);
}

// One DESCRIBE reply and the two URLs that must follow from it: setup_url from the stream's
// control, play_url from the session's, both resolved against the base that describe_headers
// gives.
struct ControlCase {
  const char* name;
  const char* describe_headers;
  const char* session_control;  // a=control lines, or ""
  const char* media_control;
  const char* setup_url;
  const char* play_url;
};

const ControlCase kControls[] = {
    {"content-base with relative track", "Content-Base: rtsp://192.0.2.7:554/live/\r\n", "a=control:*\r\n",
     "a=control:trackID=1\r\n", "rtsp://192.0.2.7:554/live/trackID=1", "rtsp://192.0.2.7:554/live/"},
    {"no content-base: the described url", "", "", "a=control:track1\r\n", "rtsp://192.0.2.7:554/live/track1",
     "rtsp://192.0.2.7:554/live"},
    {"content-location", "Content-Location: rtsp://10.0.0.1/cam\r\n", "", "a=control:track1\r\n",
     "rtsp://10.0.0.1/cam/track1", "rtsp://10.0.0.1/cam"},
    {"content-base before content-location", "Content-Location: rtsp://10.0.0.1/x\r\nContent-Base: rtsp://h/y/\r\n", "",
     "a=control:t\r\n", "rtsp://h/y/t", "rtsp://h/y/"},
    {"absolute controls", "Content-Base: rtsp://192.0.2.7/live/\r\n", "a=control:rtsp://192.0.2.7/agg\r\n",
     "a=control:rtsp://192.0.2.7/other/track9\r\n", "rtsp://192.0.2.7/other/track9", "rtsp://192.0.2.7/agg"},
    {"no media control: the aggregate", "Content-Base: rtsp://192.0.2.7/live/\r\n", "a=control:stream\r\n", "",
     "rtsp://192.0.2.7/live/stream", "rtsp://192.0.2.7/live/stream"},
};

TEST_F(RtspClientTest, ResolvesControlUrlsAgainstTheDescribeReply) {
  Connect();
  // The cases share one client, so each DESCRIBE reply must replace the base left by the one
  // before. The second case shows it: without any base header it has to use the described URL, not
  // the Content-Base of the first case.
  for (const ControlCase& test : kControls) {
    SCOPED_TRACE(test.name);
    // The position of a control line gives its meaning in SDP: before the first m= line it belongs
    // to the session, after it to that stream.
    const std::string sdp =
        std::string("v=0\r\ns=x\r\n") + test.session_control + "m=video 0 RTP/AVP 26\r\n" + test.media_control;
    client_->sendDescribeCommand(RecordReply);
    transport_->Answer("200 OK", test.describe_headers, sdp);
    auto session = MakeSession(sdp.c_str());
    ASSERT_EQ(Streams(*session).size(), 1u);
    client_->sendSetupCommand(*Streams(*session)[0], RecordReply, false, true, false, true);
    EXPECT_EQ(transport_->Last().uri, test.setup_url);
    // Only the request URLs matter in this test; what the handlers are told about these short
    // replies is not checked.
    transport_->Answer("200 OK", "Session: 1\r\n");
    client_->sendPlayCommand(*session, RecordReply, 0, -1, 1.0f, 1.0f, true);
    EXPECT_EQ(transport_->Last().uri, test.play_url);
    transport_->Answer("200 OK");
  }
}

// A negative start leaves out the Range header, a negative end leaves the range open, and a scale
// of 1.0 leaves out the Scale header. Numbers are written with three decimals, so 12.5 becomes
// "12.500".
struct PlayCase {
  const char* name;
  double start;
  double end;
  float scale;
  const char* range;
  const char* scale_header;
};

const PlayCase kPlays[] = {
    {"live from now", 0, -1, 1.0f, "npt=0.000-", "<none>"},
    {"a stretch", 12.5, 30, 1.0f, "npt=12.500-30.000", "<none>"},
    {"resume faster", -1, -1, 2.0f, "<none>", "2.000"},
};

// No SETUP comes first and no reply is given. Each PLAY still goes out at once, since a connected
// client does not wait for one reply before it sends the next request.
TEST_F(RtspClientTest, WritesRangeAndScaleOfPlay) {
  Connect();
  auto session = MakeSession();
  for (const PlayCase& test : kPlays) {
    SCOPED_TRACE(test.name);
    client_->sendPlayCommand(*session, RecordReply, test.start, test.end, test.scale, 1.0f, true);
    EXPECT_EQ(HeaderOf(transport_->Last(), "Range"), test.range);
    EXPECT_EQ(HeaderOf(transport_->Last(), "Scale"), test.scale_header);
  }
}

TEST_F(RtspClientTest, KeepAliveBodiesAreOptional) {
  Connect();
  auto session = MakeSession();
  // A null parameter name means a bare keep-alive with an empty body. With a name, SET_PARAMETER
  // writes "name: value", while GET_PARAMETER writes the name alone.
  client_->sendSetParameterCommand(*session, nullptr, nullptr, nullptr);
  EXPECT_EQ(transport_->Last().method, "SET_PARAMETER");
  EXPECT_EQ(transport_->Last().body, "");
  client_->sendSetParameterCommand(*session, nullptr, "ping", "1");
  EXPECT_EQ(transport_->Last().body, "ping: 1\r\n");
  EXPECT_EQ(HeaderOf(transport_->Last(), "Content-Type"), "text/parameters");
  client_->sendGetParameterCommand(*session, nullptr, "position");
  EXPECT_EQ(transport_->Last().body, "position\r\n");
}

TEST_F(RtspClientTest, HoldsRequestsUntilTheTransportConnects) {
  client_->sendOptionsCommand(RecordReply);
  EXPECT_EQ(transport_->opens, 1);  // the first request opens a transport that was never opened
  client_->sendDescribeCommand(RecordReply);
  EXPECT_EQ(transport_->opens, 1);
  EXPECT_TRUE(transport_->sent.empty());
  EXPECT_TRUE(client_->PendingRequests());

  client_->SendPendingRequests();  // still connecting: nothing goes
  EXPECT_TRUE(transport_->sent.empty());

  // Setting the state directly sends nothing by itself. The queue empties only when
  // SendPendingRequests is called, so a request made in between has to join its end or the CSeq
  // numbers would go out of order.
  transport_->state = transport::kStateConnected;
  client_->sendOptionsCommand(RecordReply);  // behind those that wait, not before them
  EXPECT_TRUE(transport_->sent.empty());
  client_->SendPendingRequests();
  EXPECT_FALSE(client_->PendingRequests());
  const std::vector<RtspMessage> requests = transport_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "OPTIONS");
  EXPECT_EQ(requests[1].method, "DESCRIBE");
  EXPECT_EQ(requests[2].cseq(), 3u);
}

// Three requests are open at once and are answered out of order. A handler's result is 0 for
// success, the status code for a refusal by the server, and negative when the client itself gives
// up, as later tests show.
TEST_F(RtspClientTest, MatchesRepliesByCSeq) {
  Connect();
  client_->sendOptionsCommand(RecordReply);   // 1
  client_->sendDescribeCommand(RecordReply);  // 2
  client_->sendOptionsCommand(RecordReply);   // 3

  transport_->Deliver(ReplyText("200 OK", 99));  // nobody asked: dropped
  EXPECT_TRUE(calls().empty());
  transport_->Deliver(ReplyText("404 Stream Not Found", 2));
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].result, 404);
  EXPECT_EQ(calls()[0].text, "404 Stream Not Found");
  transport_->Deliver(ReplyText("404 Stream Not Found", 2));  // its request is answered already
  EXPECT_EQ(calls().size(), 1u);

  // Without a CSeq a reply goes to the oldest request still waiting.
  transport_->Deliver("RTSP/1.0 200 OK\r\nPublic: OPTIONS\r\n\r\n");
  // Requests 1 and 3 were still waiting, so the reply without a number went to 1 and left 3 for
  // the next delivery.
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].result, 0);
  transport_->Deliver(ReplyText("200 OK", 3));
  EXPECT_EQ(calls().size(), 3u);
}

// The server numbers its requests on its own, so CSeq 50 to 52 must not be matched against the
// client's. Blank lines ahead of a message are skipped.
TEST_F(RtspClientTest, AnswersRequestsFromTheServerInTheReplyStream) {
  Connect();
  client_->sendOptionsCommand(RecordReply);
  transport_->Deliver(
      "\r\n"
      "OPTIONS * RTSP/1.0\r\nCSeq: 50\r\n\r\n"
      "\r\n" +
      ReplyText("200 OK", 1) +
      "GET_PARAMETER rtsp://192.0.2.7/live RTSP/1.0\r\nCSeq: 51\r\nSession: 77\r\n\r\n"
      "ANNOUNCE rtsp://192.0.2.7/live RTSP/1.0\r\nCSeq: 52\r\n\r\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].result, 0);
  // sent[0] is the client's own OPTIONS; the three answers follow in the order the requests came.
  // Each repeats the request's CSeq, and its Session if it had one. A method the client does not
  // support, here ANNOUNCE, gets 501.
  ASSERT_EQ(transport_->sent.size(), 4u);
  EXPECT_EQ(transport_->sent[1], "RTSP/1.0 200 OK\r\nCSeq: 50\r\n\r\n");
  EXPECT_EQ(transport_->sent[2], "RTSP/1.0 200 OK\r\nCSeq: 51\r\nSession: 77\r\n\r\n");
  EXPECT_EQ(transport_->sent[3], "RTSP/1.0 501 Not Implemented\r\nCSeq: 52\r\n\r\n");
}

// OPTIONS and DESCRIBE replies with a server request between them, then an interleaved frame that the
// transport failed to take out: every split gives the same handler calls and the same answer.
TEST(RtspClientSplitTest, AnySplitOfTheReplyStreamGivesTheSameResults) {
  // The frame is built with an explicit length of 8 because it holds zero bytes, at which a plain
  // C string would end.
  const std::string stream = ReplyText("200 OK", 1, "Public: OPTIONS, DESCRIBE\r\n") +
                             "OPTIONS * RTSP/1.0\r\nCSeq: 9\r\n\r\n" +
                             ReplyText("200 OK", 2, "Content-Type: application/sdp\r\n", kSdp) +
                             std::string("$\x01\x00\x04\x80\x00\x00\x01", 8) + ReplyText("200 OK", 3);
  // Every split gets a new rig, so no half-read bytes or counters carry over from the previous
  // one. A failed ASSERT leaves only this lambda, and the remaining splits still run.
  const auto run = [](const std::vector<std::string_view>& pieces) {
    ClientRig rig;
    rig.Connect();
    rig.client_->sendOptionsCommand(RecordReply);
    rig.client_->sendDescribeCommand(RecordReply);
    rig.client_->sendOptionsCommand(RecordReply);
    for (std::string_view piece : pieces) rig.transport_->Deliver(piece);
    ASSERT_EQ(rig.calls().size(), 3u);
    EXPECT_EQ(rig.calls()[0].result, 0);
    EXPECT_NE(rig.calls()[0].text.find("Public: OPTIONS, DESCRIBE"), std::string::npos);
    EXPECT_EQ(rig.calls()[1].text, kSdp);
    EXPECT_EQ(rig.calls()[2].result, 0);
    // Three requests of the client come first, so the answer to the server's OPTIONS is sent[3]
    // and nothing else may have been written.
    ASSERT_EQ(rig.transport_->sent.size(), 4u);
    EXPECT_EQ(rig.transport_->sent[3], "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n");
  };
  const std::string_view all = stream;
  // Both ends are included: at 0 and at all.size() one of the two pieces is empty, and an empty
  // delivery must change nothing.
  for (std::size_t split = 0; split <= all.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    run({all.substr(0, split), all.substr(split)});
  }
  std::vector<std::string_view> bytes;
  // The pieces are views into stream, which has to outlive them. This run puts a boundary at every
  // position at once.
  for (std::size_t i = 0; i < all.size(); ++i) bytes.push_back(all.substr(i, 1));
  SCOPED_TRACE("byte by byte");
  run(bytes);
}

TEST_F(RtspClientTest, AHandlerMayCloseTheClient) {
  Connect();
  client_->sendOptionsCommand(CloseOnReply);
  client_->sendDescribeCommand(RecordReply);
  // Both replies arrive in one delivery, so the client is closed while the rest of the buffer is
  // still unread. Parsing must stop there and not touch the closed client.
  transport_->Deliver(ReplyText("200 OK", 1) + ReplyText("200 OK", 2));
  // The handler has closed the client already, so the pointer is dropped before anything can use
  // it again.
  client_ = nullptr;
  ASSERT_EQ(calls().size(), 1u);  // the second reply found no client to go to
  transport_->Deliver(ReplyText("200 OK", 2));
  EXPECT_EQ(calls().size(), 1u);
}

TEST_F(RtspClientTest, AHandlerMayCloseTheClientWhenRequestsTimeOut) {
  Connect();
  client_->sendOptionsCommand(CloseOnReply);
  client_->sendDescribeCommand(RecordReply);
  // Both requests went out at the same moment, so both 30 s deadlines fall due in this one step.
  // The first handler closes the client, and the second deadline must not fire for it.
  Advance(31 * kSecondUs);
  client_ = nullptr;
  EXPECT_EQ(calls().size(), 1u);  // the other deadline went with the client
  Advance(31 * kSecondUs);
  EXPECT_EQ(calls().size(), 1u);
}

// The keep-alive is sent at 0 s and OPTIONS at 5 s. At 34 s the keep-alive has expired silently
// and OPTIONS is still waiting; at 36 s its own limit of 35 s has passed and its handler is told.
TEST_F(RtspClientTest, GivesUpOnARequestWhoseReplyNeverComes) {
  Connect();
  auto session = MakeSession();
  client_->sendGetParameterCommand(*session, nullptr, nullptr);  // keep-alive: forgotten, nobody told
  Advance(5 * kSecondUs);
  client_->sendOptionsCommand(RecordReply);
  Advance(29 * kSecondUs);
  EXPECT_TRUE(calls().empty());
  Advance(2 * kSecondUs);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_LT(calls()[0].result, 0);
  EXPECT_EQ(calls()[0].text, "OPTIONS rtsp://192.0.2.7:554/live: no reply within 30 s");

  transport_->Deliver(ReplyText("200 OK", 2));  // too late: dropped
  EXPECT_EQ(calls().size(), 1u);
  // One lost reply does not end the connection: the client still sends and matches new requests.
  client_->sendOptionsCommand(RecordReply);
  transport_->Answer("200 OK");
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].result, 0);
}

// The failure is known inside the send call but is reported by a scheduled task. The caller
// therefore never finds its handler run, or the client closed by it, before the call has returned.
TEST_F(RtspClientTest, ReportsARequestTheTransportDidNotTakeFromTheScheduler) {
  Connect();
  transport_->refuse = true;
  client_->sendOptionsCommand(RecordReply);
  EXPECT_TRUE(calls().empty());  // never from inside the send call
  RunDueTasks();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_LT(calls()[0].result, 0);
  EXPECT_NE(calls()[0].text.find("did not take"), std::string::npos);
}

// The status line is not RTSP, so no request can be matched to it and the oldest one, OPTIONS, is
// failed. DESCRIBE stays open and takes its reply, CSeq 2, from the same stream afterwards.
TEST_F(RtspClientTest, FailsTheOldestRequestOnAnUnreadableReply) {
  Connect();
  client_->sendOptionsCommand(RecordReply);
  client_->sendDescribeCommand(RecordReply);
  transport_->Deliver("HTTP/1.1 400 Bad Request\r\n\r\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_LT(calls()[0].result, 0);
  EXPECT_NE(calls()[0].text.find("unreadable reply to OPTIONS"), std::string::npos);
  transport_->Deliver(ReplyText("200 OK", 2, "", kSdp));  // the stream is taken up again
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].text, kSdp);
}

// A line break inside a header value would end that header and start another. The request is
// refused whole: it keeps its number 1, nothing is sent, and the handler gets a negative result
// from the scheduler.
TEST_F(RtspClientTest, RefusesAValueThatWouldWriteItsOwnHeaders) {
  Connect();
  client_->setUserAgentString("agent\r\nX-Injected: 1");
  EXPECT_EQ(client_->sendOptionsCommand(RecordReply), 1u);
  EXPECT_TRUE(transport_->sent.empty());
  RunDueTasks();
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_LT(calls()[0].result, 0);
}

}  // namespace
}  // namespace media::test
