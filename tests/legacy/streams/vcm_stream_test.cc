// The VCM stream against a camera that the test plays on loopback: the tunnel handshake on three
// connections, streaming with its keep-alive, each refusal and fault the camera can give, and the restart.
#include "legacy/streams/vcm_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/util/base64.h"
#include "stream_harness.h"

namespace corvane::legacy::test {
namespace {

using corvane::test::HostCapture;
using State = CVivotek6000Stream::State;

enum Position : std::uint8_t { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

constexpr std::uint32_t kDevice = 2;
constexpr std::uint32_t kInput = 1;
constexpr const char* kAuthorization = "Basic cm9vdDpzZWNyZXQ=";  // root:secret

// A reply travels on the downward channel as a two-byte length, high byte first, and then the
// plain text: "OPEN VCM/1.0\r\n\r\n" is 16 bytes long and gets 0x00 0x10. The text must stay below
// 65536 bytes for its length to fit.
std::string ReplyFrame(const std::string& text) {
  return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
}

// The request text of one upward frame read from the tunnel's POST body; "" when the frame is not whole.
std::string ReadUpwardFrame(PeerConnection& up) {
  const std::string length = up.Read(2);
  if (length.size() != 2) return "";
  // char may be signed, so each byte goes through uint8_t; otherwise 0x80 and above would turn
  // negative and spoil the result. Bytes 0x01 0x2C give 300, the length of the Base64 text and not
  // of the decoded request.
  const std::size_t n = static_cast<std::uint8_t>(length[0]) << 8 | static_cast<std::uint8_t>(length[1]);
  const std::string encoded = up.Read(n);
  return encoded.size() == n ? Base64DecodeString(encoded) : "";
}

// Frames as the media channel carries them: a key frame in three packets, then P frames in one.
Bytes MediaPackets(std::uint16_t first, std::size_t frames) {
  Bytes bytes;
  std::uint16_t number = first;
  for (std::size_t f = 0; f < frames; ++f) {
    const Bytes frame =
        Cat({FrameHeader({.tag = "MP4V", .flags = f == 0 ? 0 : kPFrame, .seconds = static_cast<std::uint32_t>(f)}),
             Filler(30 + f, static_cast<std::uint8_t>(f))});
    if (f != 0) {
      bytes = Cat({bytes, VcmPacket(number++, kWhole, frame)});
      continue;
    }
    // The elements of a braced list are evaluated from left to right, so the three increments
    // number the packets in order. The cuts at bytes 10 and 25 need a frame of at least 25 bytes,
    // which the payload alone exceeds.
    bytes = Cat({bytes, VcmPacket(number++, kFirst, Bytes(frame.begin(), frame.begin() + 10)),
                 VcmPacket(number++, kMiddle, Bytes(frame.begin() + 10, frame.begin() + 25)),
                 VcmPacket(number++, kLast, Bytes(frame.begin() + 25, frame.end()))});
  }
  return bytes;
}

// Must use the same arguments as MediaPackets: frame 2 carries Filler(32, 2).
Bytes Payload(std::size_t f) { return Filler(30 + f, static_cast<std::uint8_t>(f)); }

class VcmStreamTest : public ::testing::Test {
 protected:
  VcmStreamTest() { Make("root", "secret"); }

  // Replaces stream and driver. The driver goes first, since it holds a reference to the stream.
  // The old stream is destroyed after the new one is built and reports its disconnection then if
  // it was connected; the listening camera stays the same.
  void Make(const std::string& user, const std::string& password) {
    driver_.reset();
    stream_ = std::make_unique<CVivotek6000MPEGStream>(kDevice, kInput, 0, false, kCodecMpeg4, true, nullptr);
    stream_->SetPort(camera_.port());
    stream_->SetName("Input(cam 2)");
    stream_->SetHost("127.0.0.1");
    stream_->SetCredentials(user, password);
    driver_ = std::make_unique<StreamDriver>(*stream_);
  }

  bool RunTo(State state) {
    return driver_->RunUntil([&] { return stream_->state() == state; });
  }

  // Plays the camera's side of the handshake until the stream is in `target` (or the first step that does
  // not go as it should).
  void HandshakeTo(State target) {
    clock_.AdvanceSeconds(1);  // past the start delay
    ASSERT_TRUE(RunTo(State::kDownwardResponse)) << driver_->error();
    // The connection has been waiting in the listen backlog since the stream opened it. An ASSERT
    // that fails here returns from this function alone, so a test that depends on the result must
    // check the state itself.
    ASSERT_TRUE(down_ = camera_.Accept());
    downRequest_ = down_->ReadUntil("\r\n\r\n");
    if (target == State::kDownwardResponse) return;

    down_->Write("HTTP/1.0 200 OK\r\nSID: 4711\r\n\r\n");
    ASSERT_TRUE(RunTo(State::kAwaitingOpen)) << driver_->error();
    ASSERT_TRUE(up_ = camera_.Accept());
    // Takes the POST header off the connection, so that the next bytes are the length of the first
    // request, as ReadUpwardFrame expects. The camera does not answer the POST; its replies come
    // on the downward channel.
    upRequest_ = up_->ReadUntil("\r\n\r\n");
    if (target == State::kAwaitingOpen) return;

    down_->Write(ReplyFrame("OPEN VCM/1.0\r\n\r\n"));
    ASSERT_TRUE(RunTo(State::kAwaitingSetupAck)) << driver_->error();
    setup_ = ReadUpwardFrame(*up_);
    if (target == State::kAwaitingSetupAck) return;

    down_->Write(ReplyFrame("SETUP_SYN_ACK VCM/1.0 200 OK\r\nSession: 5150\r\n\r\n"));
    ASSERT_TRUE(RunTo(State::kMediaResponse)) << driver_->error();
    ASSERT_TRUE(media_ = camera_.Accept());
    mediaRequest_ = media_->ReadUntil("\r\n\r\n");
    if (target == State::kMediaResponse) return;

    media_->Write("HTTP/1.0 200 OK\r\n\r\n");
    ASSERT_TRUE(RunTo(State::kAwaitingMediaAck)) << driver_->error();
    if (target == State::kAwaitingMediaAck) return;

    down_->Write(ReplyFrame("MEDIA_CH_ACK VCM/1.0 200 OK\r\n\r\n"));
    ASSERT_TRUE(RunTo(State::kAwaitingStartAck)) << driver_->error();
    start_ = ReadUpwardFrame(*up_);
    if (target == State::kAwaitingStartAck) return;

    down_->Write(ReplyFrame("START_STREAM_ACK VCM/1.0 200 OK\r\n\r\n"));
    ASSERT_TRUE(RunTo(State::kStreaming)) << driver_->error();
  }

  ConnectionSocket& Channel(CVivotek6000Stream::Channel key) { return *stream_->sockets().at(key); }

  // Members are destroyed in reverse order: the connections and the driver first, then the stream,
  // while the capture and the clock are still there for what the stream reports as it goes.
  TestClock clock_;
  HostCapture host_;
  LoopbackCamera camera_;
  std::unique_ptr<CVivotek6000MPEGStream> stream_;
  std::unique_ptr<StreamDriver> driver_;
  std::unique_ptr<PeerConnection> down_, up_, media_;
  std::string downRequest_, upRequest_, setup_, mediaRequest_, start_;
};

TEST_F(VcmStreamTest, HandshakeSendsTheTunnelRequestsAndStreamsFrames) {
  ASSERT_TRUE(driver_->Pass());
  EXPECT_EQ(stream_->state(), State::kStartDelay) << "the second of construction waits";
  HandshakeTo(State::kStreaming);
  EXPECT_EQ(downRequest_, std::string("GET /cgi-bin/control.cgi HTTP/1.0\r\n"
                                      "User-Agent: VVTK (ver=40)\r\n"
                                      "x-sessioncookie: 7302946185730294618573\r\n"
                                      "Accept: application/x-vvtk-tunnelled\r\n"
                                      "Pragma: no-cache\r\n"
                                      "Cache-Control: no-cache\r\n"
                                      "Authorization: ") +
                              kAuthorization + "\r\n\r\n");
  EXPECT_TRUE(upRequest_.starts_with("POST /cgi-bin/control.cgi HTTP/1.0\r\n")) << upRequest_;
  EXPECT_EQ(setup_,
            "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\nTransport: HTTP\r\nChNo: vonly\r\n"
            "Accept: video/jpeg,video/mp4v,\r\n\r\n");
  EXPECT_EQ(mediaRequest_, std::string("GET /cgi-bin/downstream.cgi?SID=4711 HTTP/1.0\r\n"
                                       "User-Agent: VVTK (ver=40)\r\n"
                                       "Accept: */*\r\n"
                                       "Host: 127.0.0.1\r\n"
                                       "Authorization: ") +
                               kAuthorization + "\r\n\r\n");
  // 5150 is the session ID from SETUP_SYN_ACK, while the media URL above uses the SID from the
  // HTTP response. CSeq is 3 after SETUP's 1, though the media request between them carries none.
  EXPECT_EQ(start_, "START_STREAM VCM/1.0 \r\nSession: 5150\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n");
  EXPECT_TRUE(Logged(host_, "Sending SETUP VCM request."));
  EXPECT_TRUE(Logged(host_, "Sending STREAM_START VCM request."));
  // Being in the streaming state is not enough: the stream counts as connected once a frame has
  // come through.
  EXPECT_FALSE(stream_->IsConnected());

  media_->Write(MediaPackets(65534, 4));  // the packet numbers wrap inside the first frame
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 4; }));
  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{Payload(0), Payload(1), Payload(2), Payload(3)}));
  EXPECT_TRUE(stream_->IsConnected());
  EXPECT_FALSE(driver_->overrun());

  // Only the media channel stays under the owner's inactivity test while streaming.
  EXPECT_EQ(Channel(CVivotek6000Stream::kUpward).inactivity_watch, 0);
  EXPECT_EQ(Channel(CVivotek6000Stream::kDownward).inactivity_watch, 0);
  EXPECT_EQ(Channel(CVivotek6000Stream::kMedia).inactivity_watch, 1);
  EXPECT_EQ(Channel(CVivotek6000Stream::kMedia).wants_read, 1);

  host_.Clear();
  // driver_ still refers to the destroyed stream, so it must not be used from here on.
  stream_.reset();
  EXPECT_EQ(HostTrail(host_), std::vector<std::string>{"connected=0"}) << "reported once, when it goes";
}

TEST_F(VcmStreamTest, MediaArrivingByteByByteGivesTheSameFrames) {
  HandshakeTo(State::kStreaming);
  // A pass may find one byte, several or none, so the parser has to keep an unfinished packet from
  // pass to pass. The passes after the loop take in what was still on its way.
  for (const std::uint8_t byte : MediaPackets(65000, 3)) {
    media_->Write(Bytes{byte});
    ASSERT_TRUE(driver_->Pass()) << driver_->error();
  }
  ASSERT_TRUE(driver_->RunUntil([&] { return host_.Records(kHostRecordVideo).size() == 3; }));
  EXPECT_EQ(VideoPayloads(host_), (std::vector<Bytes>{Payload(0), Payload(1), Payload(2)}));
}

TEST_F(VcmStreamTest, KeepAliveGoesUpEverySixtySeconds) {
  HandshakeTo(State::kStreaming);
  clock_.AdvanceSeconds(59);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Pass());
  EXPECT_EQ(up_->ReadAvailable(), "");

  clock_.AdvanceSeconds(1);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Pass());
  EXPECT_EQ(ReadUpwardFrame(*up_), "KEEP_ALIVE VCM/1.0 \r\n\r\n");
  // If wants_write stayed set, the owner would send with nothing to send, which the driver records
  // as an overrun.
  EXPECT_EQ(Channel(CVivotek6000Stream::kUpward).wants_write, 0) << "idled once sent";

  // A clock set back counts too.
  clock_.AdvanceSeconds(-60);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Pass());
  // The last one went out at second 60 of streaming and the clock now shows 0: a difference of -60
  // brings a keep-alive just as +60 does.
  EXPECT_EQ(ReadUpwardFrame(*up_), "KEEP_ALIVE VCM/1.0 \r\n\r\n");
  EXPECT_FALSE(driver_->overrun());
}

// A fault the camera plays and the text it must give. The handshake runs to at, then peer says
// which connection carries the answer, since a refusal of the media channel comes on that channel
// and not downward. answer is a std::string because it may hold NUL bytes.
struct FaultCase {
  const char* name;
  State at;  // the state in which the camera answers
  enum Peer { kDown, kMedia } peer;
  std::string answer;
  const char* error;
};

TEST_F(VcmStreamTest, EachRefusalAndFaultGivesItsText) {
  // A redirect in place of OPEN is fatal, while the redirect test below shows two later states
  // waiting past it. The corrupt media bytes need the explicit length 8, as they begin with a NUL.
  const FaultCase cases[] = {
      {"refused login", State::kDownwardResponse, FaultCase::kDown, "HTTP/1.0 401 Unauthorized\r\n\r\n",
       "Downward channel response failure (401 - Unauthorized)."},
      {"no SID", State::kDownwardResponse, FaultCase::kDown, "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n",
       "The downward channel response was missing the SID value."},
      {"SID with a line break", State::kDownwardResponse, FaultCase::kDown, "HTTP/1.0 200 OK\r\nSID: 1\r2\r\n\r\n",
       "The downward channel response SID holds a control character."},
      {"another reply than OPEN", State::kAwaitingOpen, FaultCase::kDown,
       ReplyFrame("SETUP_SYN_ACK VCM/1.0 200 OK\r\n\r\n"), "got <SETUP_SYN_ACK>, expected <OPEN>"},
      {"a redirect cannot stand for OPEN", State::kAwaitingOpen, FaultCase::kDown,
       ReplyFrame("GET_LOCATION_ACK VCM/1.0 200 OK\r\n\r\n"), "failed VCM status code - <OPEN>, 200, OK"},
      {"no session ID", State::kAwaitingSetupAck, FaultCase::kDown, ReplyFrame("SETUP_SYN_ACK VCM/1.0 200 OK\r\n\r\n"),
       "The camera failed to supply a session ID. Terminating."},
      {"session ID with a control character", State::kAwaitingSetupAck, FaultCase::kDown,
       ReplyFrame("SETUP_SYN_ACK VCM/1.0 200 OK\r\nSession: 5\x01\r\n\r\n"),
       "The camera's session ID holds a control character. Terminating."},
      {"media channel refused", State::kMediaResponse, FaultCase::kMedia, "HTTP/1.0 404 Not Found\r\n\r\n",
       "Media channel response failure (404 - Not Found)."},
      {"unsupported video codec", State::kAwaitingMediaAck, FaultCase::kDown,
       ReplyFrame("MEDIA_CH_ACK VCM/1.0 431 x\r\n\r\n"),
       "failed VCM status code - <MEDIA_CH_ACK>, 431, unsupported video codec"},
      {"unknown status", State::kAwaitingStartAck, FaultCase::kDown, ReplyFrame("START_STREAM_ACK VCM/1.0 499\r\n\r\n"),
       "failed VCM status code - <START_STREAM_ACK>, 499, unknown"},
      {"corrupt media", State::kStreaming, FaultCase::kMedia, std::string("\x00\x08\x00\x01\x30xyz", 8),
       "Stream error - received stream packet of unsupported media type"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Make("root", "secret");
    // Closes the connections of the case before. HandshakeTo sets each pointer when it gets that
    // far, so after an early return a stale one would still look usable.
    down_.reset();
    up_.reset();
    media_.reset();
    HandshakeTo(c.at);
    // HandshakeTo may have given up early, and down_ or media_ could then be null in the write
    // below.
    ASSERT_EQ(stream_->state(), c.at);
    (c.peer == FaultCase::kDown ? *down_ : *media_).Write(c.answer);
    // The condition never holds, so the loop ends on a failing Process or after 100 passes and
    // returns false for both; the error text and the state below tell which it was.
    EXPECT_FALSE(driver_->RunUntil([] { return false; }, 100));
    EXPECT_EQ(driver_->error(), c.error);
    EXPECT_EQ(stream_->state(), State::kFailed);
    // A failed stream stays failed, and says so once.
    std::string error;
    // Called directly, because the driver stops running Process after a failure. The same string
    // is passed twice, so the last check also shows that the second call clears the old text.
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "Unsupported process state. Disabling this connection object.");
    EXPECT_FALSE(stream_->Process(error));
    EXPECT_EQ(error, "");
  }
}

TEST_F(VcmStreamTest, RedirectIsWaitedPastInEveryAwaitingState) {
  const std::string redirect = ReplyFrame("GET_LOCATION_ACK VCM/1.0 200 OK\r\n\r\n");
  HandshakeTo(State::kAwaitingSetupAck);
  // In place of SETUP_SYN_ACK: taken, and the answer is still awaited.
  down_->Write(redirect);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(driver_->Pass()) << driver_->error();
  EXPECT_EQ(stream_->state(), State::kAwaitingSetupAck);
  // Left in the buffer, it would be read again in front of the real answer.
  EXPECT_EQ(Channel(CVivotek6000Stream::kDownward).receive_used, 0u) << "the redirect was consumed";
  down_->Write(ReplyFrame("SETUP_SYN_ACK VCM/1.0 200 OK\r\nSession: 5150\r\n\r\n"));
  ASSERT_TRUE(RunTo(State::kMediaResponse)) << driver_->error();
  ASSERT_TRUE(media_ = camera_.Accept());
  EXPECT_TRUE(media_->ReadUntil("\r\n\r\n").starts_with("GET /cgi-bin/downstream.cgi?SID=4711 HTTP/1.0\r\n"));

  media_->Write("HTTP/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(RunTo(State::kAwaitingMediaAck)) << driver_->error();
  down_->Write(redirect);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(driver_->Pass()) << driver_->error();
  EXPECT_EQ(stream_->state(), State::kAwaitingMediaAck);
  down_->Write(ReplyFrame("MEDIA_CH_ACK VCM/1.0 200 OK\r\n\r\n"));
  ASSERT_TRUE(RunTo(State::kAwaitingStartAck)) << driver_->error();
  // CSeq is still 3: the redirects taken on the way do not shift the numbering.
  EXPECT_EQ(ReadUpwardFrame(*up_), "START_STREAM VCM/1.0 \r\nSession: 5150\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n");
  EXPECT_FALSE(driver_->overrun());
}

TEST_F(VcmStreamTest, SilenceIsLeftToTheOwnersInactivityTest) {
  HandshakeTo(State::kAwaitingOpen);
  const ConnectionSocket& down = Channel(CVivotek6000Stream::kDownward);
  // The driver updates last_activity when a send or receive moves bytes. The camera sends nothing
  // here, so the passes must leave the value alone.
  const std::time_t before = down.last_activity;
  clock_.AdvanceSeconds(30);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Pass());
  // The stream keeps waiting; the record it waits on is the one the owner's 30-second test sees idle.
  EXPECT_EQ(stream_->state(), State::kAwaitingOpen);
  EXPECT_EQ(down.wants_read, 1);
  EXPECT_EQ(down.inactivity_watch, 1);
  EXPECT_EQ(down.last_activity, before);
  EXPECT_GT(ConnectionClockSeconds() - down.last_activity, 29);
}

TEST_F(VcmStreamTest, ReplacementAfterAClosedSocketWaitsOneConnectWindow) {
  HandshakeTo(State::kStreaming);
  // One key frame is enough to make the old stream connected, without which it would have no
  // disconnection to report.
  media_->Write(MediaPackets(1, 1));
  ASSERT_TRUE(driver_->RunUntil([&] { return stream_->IsConnected(); }));
  media_->Close();
  ASSERT_TRUE(driver_->RunUntil([&] { return driver_->peerClosed(); }));

  // The owner replaces the stream: the old one reports the disconnection, the new one waits.
  host_.Clear();
  Make("root", "secret");
  EXPECT_EQ(HostTrail(host_), std::vector<std::string>{"connected=0"});
  ASSERT_TRUE(stream_->Restart());
  EXPECT_EQ(Channel(CVivotek6000Stream::kDownward).connect_window, 1);
  const std::time_t opened = Channel(CVivotek6000Stream::kDownward).connect_window_start;
  clock_.AdvanceSeconds(10);
  ASSERT_TRUE(stream_->Restart());
  EXPECT_EQ(Channel(CVivotek6000Stream::kDownward).connect_window_start, opened) << "a window open stays as it is";

  clock_.AdvanceSeconds(289);  // 299 s into the window
  // Within the window Pass returns before Process, so the stream stays put although its start
  // delay is long over.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(driver_->Pass());
  EXPECT_EQ(stream_->state(), State::kStartDelay);
  // At 300 seconds the window is over. Had the second Restart moved its start, 10 more seconds
  // would be missing here.
  clock_.AdvanceSeconds(1);
  ASSERT_TRUE(RunTo(State::kDownwardResponse)) << driver_->error();
  // The first stream's three connections were all accepted, so what Accept returns now comes from
  // the new stream.
  EXPECT_TRUE(camera_.Accept()) << "the camera is asked again after the window";
}

TEST_F(VcmStreamTest, RestartClosesTheThreeChannels) {
  HandshakeTo(State::kStreaming);
  host_.Clear();
  ASSERT_TRUE(stream_->Restart());
  // The log name is the one given to SetName plus a suffix for the channel. The capture was
  // cleared before Restart, so the three lines come from it and not from the handshake.
  EXPECT_TRUE(Logged(host_, "Input(cam 2),down: Closed socket (ID"));
  EXPECT_TRUE(Logged(host_, "Input(cam 2),up: Closed socket (ID"));
  EXPECT_TRUE(Logged(host_, "Input(cam 2),stream: Closed socket (ID"));
  EXPECT_EQ(stream_->state(), State::kStartDelay);
  EXPECT_TRUE(stream_->AnySocketWithinConnectWindow());
}

TEST_F(VcmStreamTest, RequestTooLongForTheBufferFailsWithoutTheCredentials) {
  // The user name, a colon and 800 characters make 805 bytes, which Base64 turns into 269 groups
  // of 4, or 1076 characters, in one header line.
  Make("root", std::string(800, 'p'));
  clock_.AdvanceSeconds(1);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 10));
  EXPECT_TRUE(driver_->error().starts_with("Invalid URL request length - GET /cgi-bin/control.cgi HTTP/1.0\r\n"))
      << driver_->error();
  // The header line is there with its value taken out, so the text still shows the shape of the
  // request.
  EXPECT_NE(driver_->error().find("Authorization: \r\n"), std::string::npos) << driver_->error();
  EXPECT_EQ(driver_->error().find("Basic"), std::string::npos) << "the credentials stay out of the text";
  EXPECT_EQ(Channel(CVivotek6000Stream::kDownward).wants_write, 0) << "nothing is sent";
}

TEST_F(VcmStreamTest, WithoutCredentialsNoRequestCarriesAnAuthorizationLine) {
  Make("", "");
  HandshakeTo(State::kMediaResponse);
  EXPECT_EQ(downRequest_.find("Authorization"), std::string::npos);
  EXPECT_EQ(upRequest_.find("Authorization"), std::string::npos);
  // The count includes the closing blank line, which ReadUntil keeps. An exact size catches a
  // changed or added header that the search for one name would miss.
  EXPECT_EQ(upRequest_.size(), 237u);
  EXPECT_EQ(mediaRequest_.find("Authorization"), std::string::npos);
}

TEST_F(VcmStreamTest, UnreachableCameraFailsToEstablishTheDownwardChannel) {
  stream_->SetHost("");
  // Without this step the stream would sit in its start delay and not try to connect at all.
  clock_.AdvanceSeconds(1);
  EXPECT_FALSE(driver_->RunUntil([] { return false; }, 5));
  EXPECT_EQ(driver_->error(), "Failed to establish downward channel to  (no address and/or port specified).");
}

}  // namespace
}  // namespace corvane::legacy::test
