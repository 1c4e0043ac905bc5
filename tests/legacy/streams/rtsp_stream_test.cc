// The RTSP-over-TCP stream against a camera that the test plays on loopback: the requests in order, the
// replies however they arrive, the interleaved media behind PLAY, and each fault.
#include "legacy/streams/rtsp_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stream_harness.h"

namespace corvane::legacy::test {
namespace {

using corvane::test::HostCapture;
using State = CVivotek7000MPEGStream::State;

// Plays the camera's side of an RTSP session in which the media shares the TCP connection with the
// replies. The helpers at the top build replies and RTP packets, along with the access units the
// host should receive for them. HandshakeTo() then leads the stream through DESCRIBE, one or two
// SETUPs and PLAY, collects the requests, and stops where the test wants to answer by itself. From
// there the tests vary the grouping of the bytes, the sequence numbers and the faults, and compare
// what host_ has captured.
const std::string kSdp =
    "v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=live\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=control:trackID=1\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n";

// Fields are joined as they stand, so each must bring its own CR LF. Content-Length is written
// only for a body; SETUP and PLAY replies without one are complete at their empty line.
std::string Reply(int cseq, const std::string& fields, const std::string& body = "") {
  std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + fields;
  if (!body.empty()) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return reply + "\r\n" + body;
}

std::string DescribeReply() { return Reply(1, "Content-Type: application/sdp\r\n", kSdp); }
std::string SetupReply(int cseq, const std::string& session, const char* pair) {
  return Reply(cseq, "Session: " + session + "\r\nTransport: RTP/AVP/TCP;unicast;interleaved=" + pair + "\r\n");
}

const Bytes kSps = {0x67, 0x42, 0x00, 0x1E, 0x9A};
const Bytes kPps = {0x68, 0xCE, 0x3C, 0x80};

// An H.264 key frame as SPS, PPS and IDR packets, and the access unit the host gets for it.
Bytes KeyFrame(std::uint16_t number, std::uint32_t second) {
  // Only the first packet opens the frame and carries the camera's header, and only the last has
  // the marker that ends it. The packets take three numbers in a row, so the next video packet
  // must use number + 3. The casts let the number wrap: 65534 gives 65534, 65535 and 0.
  const Bytes header = FrameHeader({.tag = "H264", .seconds = second});
  return Cat({RtpPacket({.number = number, .opens = true, .header = header, .payload = kSps}),
              RtpPacket({.number = static_cast<std::uint16_t>(number + 1), .payload = kPps}),
              RtpPacket({.number = static_cast<std::uint16_t>(number + 2),
                         .marker = true,
                         .payload = Cat({Bytes{0x65}, Filler(40)})})});
}
// The host gets the three packets as one unit, with a four-byte start code before each piece and
// without the camera's header.
Bytes KeyUnit() { return Cat({Bytes{0, 0, 0, 1}, kSps, Bytes{0, 0, 0, 1}, kPps, Bytes{0, 0, 0, 1, 0x65}, Filler(40)}); }
// A frame in a single packet, which both opens the frame and carries its marker. The payload is
// size + 1 bytes, because the leading 0x41 comes on top of the filler.
Bytes PFrame(std::uint16_t number, std::size_t size) {
  return RtpPacket({.number = number,
                    .marker = true,
                    .opens = true,
                    .header = FrameHeader({.tag = "H264", .flags = kPFrame}),
                    .payload = Cat({Bytes{0x41}, Filler(size)})});
}
Bytes PUnit(std::size_t size) { return Cat({Bytes{0, 0, 0, 1, 0x41}, Filler(size)}); }
// Travels on channel 2, the first of the pair 2-3 that the audio SETUP asks for, and is numbered
// apart from the video packets.
Bytes Audio(std::uint16_t number) {
  return RtpPacket({.channel = 2,
                    .number = number,
                    .marker = true,
                    .opens = true,
                    .header = FrameHeader({.tag = "PCMU"}),
                    .payload = Filler(160, 0x7F)});
}

class RtspStreamTest : public ::testing::Test {
 protected:
  RtspStreamTest() { Make(true, false); }

  void Make(bool audioWanted, bool authorization, const std::string& user = "", const std::string& password = "") {
    driver_.reset();
    stream_ = std::make_unique<CVivotek7000H264Stream>(camera_.port(), 5, 0, 0, "live.sdp", false, authorization, true,
                                                       nullptr, audioWanted);
    stream_->SetName("Input(cam 1)");
    stream_->SetHost("127.0.0.1");
    stream_->SetCredentials(user, password);
    driver_ = std::make_unique<StreamDriver>(*stream_);
    // Closes the camera's end of the previous connection. Clearing the requests along with it
    // makes requests_[0] the DESCRIBE of the new stream again.
    peer_.reset();
    requests_.clear();
  }

  bool RunTo(State state) {
    return driver_->RunUntil([&] { return stream_->state() == state; });
  }

  // The camera answers each request with `answers` in turn until the stream awaits `target`.
  void HandshakeTo(State target, bool audio = true) {
    clock_.AdvanceSeconds(1);
    ASSERT_TRUE(RunTo(State::kAwaitingDescribe)) << driver_->error();
    ASSERT_TRUE(peer_ = camera_.Accept());
    requests_.push_back(peer_->ReadUntil("\r\n\r\n"));
    // Each early return leaves the last request read but unanswered, so the test can send its own
    // reply for that state.
    if (target == State::kAwaitingDescribe) return;

    peer_->Write(DescribeReply());
    ASSERT_TRUE(RunTo(State::kAwaitingVideoSetup)) << driver_->error();
    requests_.push_back(peer_->ReadUntil("\r\n\r\n"));
    if (target == State::kAwaitingVideoSetup) return;

    // The two SETUP replies name different sessions, 3000 and 3001. The later requests thereby
    // show which reply their session was taken from.
    peer_->Write(SetupReply(2, "3000;timeout=60", "0-1"));
    // The flag has to match the audioWanted given to Make() for targets beyond the video SETUP. A
    // stream without audio goes straight on to PLAY and never reaches kAwaitingAudioSetup.
    if (audio) {
      ASSERT_TRUE(RunTo(State::kAwaitingAudioSetup)) << driver_->error();
      requests_.push_back(peer_->ReadUntil("\r\n\r\n"));
      if (target == State::kAwaitingAudioSetup) return;
      peer_->Write(SetupReply(3, "3001", "2-3"));
    }
    // The furthest point of this helper. A test that needs kStreaming stops here and writes the
    // PLAY reply itself, often with media in the same write.
    ASSERT_TRUE(RunTo(State::kAwaitingPlay)) << driver_->error();
    requests_.push_back(peer_->ReadUntil("\r\n\r\n"));
  }

  ConnectionSocket& Record() { return *stream_->sockets().at(0); }

  TestClock clock_;
  HostCapture host_;
  LoopbackCamera camera_;
  std::unique_ptr<CVivotek7000MPEGStream> stream_;
  std::unique_ptr<StreamDriver> driver_;
  std::unique_ptr<PeerConnection> peer_;
  std::vector<std::string> requests_;
};

TEST_F(RtspStreamTest, SessionWithAudioAndMediaBehindThePlayReply) {
  const std::string base = "rtsp://127.0.0.1:" + std::to_string(camera_.port()) + "/live.sdp";
  HandshakeTo(State::kAwaitingPlay);
  // The control names are relative and are appended to the base URL after a slash. The first SETUP
  // has no session yet, the second carries the one from the video reply with its timeout part, and
  // PLAY carries the one from the audio reply.
  EXPECT_EQ(requests_, (std::vector<std::string>{
                           "DESCRIBE " + base +
                               " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n"
                               "User-Agent: RTPQuPlayer\r\n\r\n",
                           "SETUP " + base +
                               "/trackID=1 RTSP/1.0\r\nCSeq: 2\r\n"
                               "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n",
                           "SETUP " + base +
                               "/trackID=2 RTSP/1.0\r\nCSeq: 3\r\n"
                               "Transport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n"
                               "Session: 3000;timeout=60\r\n\r\n",
                           "PLAY " + base + " RTSP/1.0\r\nCSeq: 4\r\nRange:npt=-\r\nSession: 3001\r\n\r\n",
                       }));
  EXPECT_TRUE(Logged(host_, "----------- START PLAY REQUEST -----------"));
  EXPECT_TRUE(Logged(host_, "<Session> = <3000;timeout=60>"));

  // The first frame comes in the same read as the PLAY reply, and is kept.
  peer_->Write(Cat({Text(Reply(4, "Session: 3001\r\n")), PFrame(1, 8), KeyFrame(2, 9), Audio(50), PFrame(5, 20)}));
  // The video packets run from 1 to 5 without a gap; the audio packet's 50 does not count as a
  // break. Three video frames are sent but two are expected, because the P frame before the key
  // frame is not passed on.
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 2; })) << driver_->error();
  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{KeyUnit(), PUnit(20)})) << "from the key frame on";
  ASSERT_EQ(host_.Records(kHostRecordAudio).size(), 1u);
  EXPECT_EQ(host_.Records(kHostRecordAudio)[0].record.source, 0x00190510u);
  EXPECT_EQ(host_.Records(kHostRecordVideo)[0].record.format, 0x1000040u);
  EXPECT_TRUE(stream_->IsConnected());
  EXPECT_FALSE(driver_->overrun());
}

TEST_F(RtspStreamTest, WithoutAudioPlayFollowsTheVideoSetup) {
  Make(false, false);
  HandshakeTo(State::kAwaitingPlay, false);
  // Without the second SETUP, PLAY is the third request. It takes CSeq 3 and the session of the
  // video reply.
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_TRUE(requests_[2].starts_with("PLAY ")) << requests_[2];
  EXPECT_NE(requests_[2].find("CSeq: 3\r\nRange:npt=-\r\nSession: 3000;timeout=60\r\n"), std::string::npos);
}

TEST_F(RtspStreamTest, AuthorizationLinesGoToTheCameraButNotIntoTheLog) {
  Make(false, true);
  HandshakeTo(State::kAwaitingVideoSetup);
  // With authorization switched on, empty credentials still produce both header lines, the second
  // with an empty value.
  EXPECT_TRUE(requests_[0].ends_with("WWW-Authenticate: Basic realm=\"streaming_server\"\r\nAuthorization: \r\n\r\n"))
      << requests_[0];

  Make(false, true, "root", "secret");
  HandshakeTo(State::kAwaitingPlay, false);
  for (const std::string& request : requests_)
    EXPECT_TRUE(request.ends_with("Authorization: Basic cm9vdDpzZWNyZXQ=\r\n\r\n")) << request;
  // The host has not been cleared since the first handshake, so this searches the logs of both
  // streams. The requests themselves did carry the value, as checked just above.
  for (const std::string& line : host_.Logs()) EXPECT_EQ(line.find("cm9vdDpzZWNyZXQ="), std::string::npos) << line;
}

// A reply is complete with its header block and its announced body, and not before.
TEST_F(RtspStreamTest, ReplyIsTakenOnlyOnceWhole) {
  const std::string reply = DescribeReply();
  // The offset of the first body byte, just behind the header's empty line.
  const std::size_t body = reply.find("\r\n\r\n") + 4;
  // The cuts fall inside the protocol name, before the last CR LF of the header, exactly between
  // header and body, and inside the body. At the third the header is whole, and only
  // Content-Length tells the stream to go on waiting.
  for (const std::size_t cut : {std::size_t{6}, body - 2, body, body + 30}) {
    SCOPED_TRACE(cut);
    Make(true, false);
    HandshakeTo(State::kAwaitingDescribe);
    peer_->Write(reply.substr(0, cut));
    // Ten passes give the stream time to read the piece and wrongly act on it. A true result also
    // shows that it does not take the piece for a fault.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(driver_->Pass()) << driver_->error();
    EXPECT_EQ(stream_->state(), State::kAwaitingDescribe);
    peer_->Write(reply.substr(cut));
    ASSERT_TRUE(RunTo(State::kAwaitingVideoSetup)) << driver_->error();
  }
}

TEST_F(RtspStreamTest, BytesArrivingToTheSameCountAsBeforeAreParsed) {
  HandshakeTo(State::kAwaitingPlay);
  // The reply is sent and used up first, so the record is empty when the counted deliveries begin.
  peer_->Write(Reply(4, "Session: 3001\r\n"));
  ASSERT_TRUE(RunTo(State::kStreaming)) << driver_->error();

  const Bytes first = KeyFrame(1, 1);
  const Bytes second = PFrame(4, 300);
  const Bytes stream = Cat({first, second});
  // Packets are used up whole, so the count returns to the size of the second frame. With frames
  // of 200 and 400 bytes, 400 are delivered, 200 are used and 200 stay, and the remaining 200 make
  // 400 again. The second frame must be the larger, or the first would not be complete.
  const std::size_t before = second.size();  // all of the first frame and part of the second
  std::string error;
  Deliver(Record(), Bytes(stream.begin(), stream.begin() + before));
  ASSERT_TRUE(stream_->Process(error)) << error;
  ASSERT_EQ(host_.Records(kHostRecordVideo).size(), 1u);
  Deliver(Record(), Bytes(stream.begin() + before, stream.end()));
  ASSERT_EQ(Record().receive_used, before) << "the count the previous parse began with";
  ASSERT_TRUE(stream_->Process(error)) << error;
  EXPECT_EQ(host_.Records(kHostRecordVideo).size(), 2u);
}

TEST_F(RtspStreamTest, ReplyAndMediaArrivingByteByByteGiveTheSameFrames) {
  HandshakeTo(State::kAwaitingPlay);
  // The key frame takes the numbers 65534, 65535 and 0, and the P frame follows with 1. The
  // sequence thus wraps inside a frame and must not count as broken.
  const Bytes bytes = Cat({Text(Reply(4, "Session: 3001\r\n")), KeyFrame(65534, 1), Audio(7), PFrame(1, 30)});
  for (const std::uint8_t byte : bytes) {
    peer_->Write(Bytes{byte});
    ASSERT_TRUE(driver_->Pass()) << driver_->error();
  }
  // A byte written just before a pass may not have been read in it, so this wait collects what is
  // still under way.
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 2; })) << driver_->error();
  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{KeyUnit(), PUnit(30)}));
  EXPECT_EQ(host_.Records(kHostRecordAudio).size(), 1u);
}

TEST_F(RtspStreamTest, AccessNameWithAControlCharacterIsNotSent) {
  driver_.reset();
  stream_ = std::make_unique<CVivotek7000MPEGStream>(camera_.port(), 5, 0, 0, "live.sdp\r\nX: 1", false, false, false,
                                                     nullptr, false);
  stream_->SetHost("127.0.0.1");
  driver_ = std::make_unique<StreamDriver>(*stream_);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 5));
  EXPECT_EQ(driver_->error(), "The camera's access name holds a control character.");
  // The name is refused before a socket is opened, so no request can have left.
  EXPECT_EQ(Record().descriptor, -1);
}

TEST_F(RtspStreamTest, SequenceBreakIsLoggedAndTheStreamResumesAtAKeyFrame) {
  HandshakeTo(State::kAwaitingPlay);
  peer_->Write(Reply(4, "Session: 3001\r\n"));
  ASSERT_TRUE(RunTo(State::kStreaming)) << driver_->error();
  const Bytes header = FrameHeader({.tag = "H264", .flags = kPFrame});
  // A frame whose last packet never came, then P frames, then a key frame.
  peer_->Write(Cat({KeyFrame(1, 1), RtpPacket({.number = 4, .opens = true, .header = header, .payload = {0x41, 1}}),
                    PFrame(5, 10), PFrame(6, 11), KeyFrame(7, 2), PFrame(10, 12)}));
  // The numbers run from 1 to 10 without a gap. The break is that packet 5 opens a frame while the
  // one opened by packet 4 still lacks its marker. P frames 5 and 6 are whole but dropped, and
  // output resumes with the key frame in packets 7 to 9. That leaves three frames: key, key and P
  // frame 10.
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 3; })) << driver_->error();
  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{KeyUnit(), KeyUnit(), PUnit(12)}));
  EXPECT_TRUE(Logged(host_, "Received new sequence start packet (seq ")) << "logged, and the stream goes on";
}

struct FaultCase {
  const char* name;
  // The state in which the answer is sent. It also decides how far the handshake runs before that.
  State at;
  std::string answer;
  const char* error;
};

TEST_F(RtspStreamTest, EachRefusalAndFaultGivesItsText) {
  // A refusal is reported with its status code. A reply with status 200 but unfit content gets a
  // prefix such as "Setup response error - " in front of the parser's own text, so a change to
  // those texts shows here as well.
  const FaultCase cases[] = {
      {"refused login", State::kAwaitingDescribe, "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n\r\n",
       "Describe response failed (retcode 401)."},
      {"no video track", State::kAwaitingDescribe,
       Reply(1, "", "v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n"),
       "Describe response error - Describe response missing video track ID."},
      {"video setup refused", State::kAwaitingVideoSetup, "RTSP/1.0 461 Unsupported transport\r\nCSeq: 2\r\n\r\n",
       "Video setup response failed (retcode 461)."},
      {"other channels granted", State::kAwaitingVideoSetup, SetupReply(2, "1", "2-3"),
       "Setup response error - Setup response has missing or invalid transport or interleaved info."},
      {"session with a control character", State::kAwaitingVideoSetup, SetupReply(2, "1\x01", "0-1"),
       "Setup response error - Setup response session ID holds a control character."},
      {"audio setup refused", State::kAwaitingAudioSetup, "RTSP/1.0 453 Not Enough Bandwidth\r\nCSeq: 3\r\n\r\n",
       "Audio setup response failed (retcode 453)."},
      {"play refused", State::kAwaitingPlay, "RTSP/1.0 454 Session Not Found\r\nCSeq: 4\r\n\r\n",
       "Play response failed (retcode 454)."},
      {"corrupt stream", State::kStreaming, Reply(4, "Session: 3001\r\n") + "garbage",
       "Stream error - invalid RTP packet binary data interleaving"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make(true, false);
    // kStreaming is reached only through the PLAY reply, which is part of that case's answer. The
    // handshake therefore stops one state earlier, and the garbage arrives directly behind the
    // reply.
    HandshakeTo(c.at == State::kStreaming ? State::kAwaitingPlay : c.at);
    peer_->Write(c.answer);
    EXPECT_FALSE(driver_->RunUntil([] { return false; }, 100));
    EXPECT_EQ(driver_->error(), c.error);
    // The stream stays in kFailed. The calls below must not revive it, and the text for the
    // unsupported state appears in the first of them only.
    EXPECT_EQ(stream_->state(), State::kFailed);
    std::string error;
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "Unsupported process state. Disabling this connection object.");
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "");
  }
}

TEST_F(RtspStreamTest, MpegStreamAssemblesWholeFrames) {
  driver_.reset();
  // Audio is off for this stream, so the handshake below passes false too and the PLAY reply is
  // number 3.
  stream_ = std::make_unique<CVivotek7000MPEGStream>(camera_.port(), 5, 0, 1, "live.sdp", false, false, false, nullptr,
                                                     false);
  stream_->SetHost("127.0.0.1");
  driver_ = std::make_unique<StreamDriver>(*stream_);
  HandshakeTo(State::kAwaitingPlay, false);
  const Bytes picture = Filler(90);
  peer_->Write(Cat({Text(Reply(3, "Session: 3000\r\n")),
                    RtpFrame(0, 65535, FrameHeader({.tag = "MP4V", .seconds = 3}), picture, 25)}));
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 1; })) << driver_->error();
  // The payload is the picture exactly as sent, put together again from its packets. Unlike the
  // H.264 units above, it gets no start code.
  EXPECT_EQ(VideoPayloads(host_), std::vector<Bytes>{picture});
  EXPECT_EQ(host_.Records(kHostRecordVideo)[0].record.format, 0x1000020u);
  EXPECT_EQ(host_.Records(kHostRecordVideo)[0].record.source, 0x10190500u);
}

}  // namespace
}  // namespace corvane::legacy::test
