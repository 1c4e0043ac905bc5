// The older firmware's VCM tunnel on the HTTP port, driven as the plug-in drives it, over real connections:
// the three requests, the VCM messages and their replies, the media packets and what their pictures decode
// to, the events in the frame header, and the faults.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_sim/camera_client.h"
#include "camera_sim/legacy_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

// OpenDownward and OpenUpward send this same value. The upward request names no SID, so apart from
// the login the cookie is all that its head shares with the downward one. Every VcmClient uses it,
// including clients that are alive at the same time.
constexpr char kCookie[] = "7302946185730294618573";
// The trailing blank line ends the message. The Accept line has to list video/mp4v, since a SETUP
// without it is answered with 431. The first test also compares this text byte for byte with the
// body in the camera's log.
constexpr char kSetup[] =
    "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\nTransport: HTTP\r\nChNo: vonly\r\n"
    "Accept: video/jpeg,video/mp4v,\r\n\r\n";

// Returns a whole header line with its CR LF, so a request needs just one more CR LF after it to
// end its head.
std::string Authorization(const std::string& password = "secret") {
  return "Authorization: Basic " + Base64("root:" + password) + "\r\n";
}

// The value of a "Name: value" line of a head or a reply text; empty without one.
std::string Field(const std::string& text, const std::string& name) {
  // The leading CR LF ties the match to the start of a line, so "SID" is not found inside a longer
  // name. It also means that a field on the very first line of the text is never found.
  const std::size_t at = text.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // The 4 covers the CR LF and the ": " around the name; for "SID" the value starts at + 7.
  const std::size_t start = at + 4 + name.size();
  // Without a closing CR LF, find gives npos and the count stays far larger than the text, so
  // substr returns everything up to its end.
  return text.substr(start, text.find("\r\n", start) - start);
}

// One packet of the media connection with its five header bytes taken apart. The payload may be
// only a piece of a frame; NextFrame joins the pieces.
struct VcmPacket {
  std::uint16_t sequence = 0;
  int media = 0;
  int position = 0;  // 0 whole, 1 first, 3 middle, 2 last
  std::string payload;
};

// The plug-in's side of a tunnel, with its texts.
class VcmClient {
 public:
  // Only stores the port and the login line. Nothing connects until one of the Open methods is
  // called.
  explicit VcmClient(std::uint16_t port, std::string authorization = Authorization())
      : port_(port), authorization_(std::move(authorization)) {}

  // The downward request; its answer's head (empty when none came within `limit`).
  std::string OpenDownward(std::chrono::milliseconds limit = 5s) {
    down_ = std::make_unique<TestSocket>(port_);
    down_->Send(std::string("GET /cgi-bin/control.cgi HTTP/1.0\r\nUser-Agent: VVTK (ver=40)\r\nx-sessioncookie: ") +
                kCookie +
                "\r\nAccept: application/x-vvtk-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n" +
                authorization_ + "\r\n");
    // A head that does not arrive in time leaves sid_ empty as well, which Handshake takes as a
    // failure.
    const std::size_t end = down_->AwaitText("\r\n\r\n", limit);
    // Takes no more than the head, so reply frames that arrive right behind it stay in the buffer
    // for NextReply.
    std::string head = down_->Take(end);
    sid_ = Field(head, "SID");
    return head;
  }
  // Reads no answer on this connection: the camera's reaction is the OPEN message on the downward
  // one. The socket has to stay open, because Request writes its messages as the body of this
  // POST.
  void OpenUpward() {
    up_ = std::make_unique<TestSocket>(port_);
    up_->Send(std::string("POST /cgi-bin/control.cgi HTTP/1.0\r\nUser-Agent: VVTK (ver=40)\r\nx-sessioncookie: ") +
              kCookie +
              "\r\nContent-Type: application/x-vvtk-tunnelled\r\nCache-Control: no-cache\r\n"
              "Content-Length: 32767\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n" +
              authorization_ + "\r\n");
  }
  // The next reply frame's text from the downward connection.
  std::optional<std::string> NextReply(std::chrono::milliseconds limit = 5s) {
    // A reply frame is a two-byte big-endian length and then plain text. The 16 characters of
    // "OPEN VCM/1.0" with its two CR LF come as 00 10 and the text. The length is only peeked at,
    // so a timeout leaves a partial frame in the buffer for a later call. Each of the two waits
    // has the full limit.
    if (!down_->Await(2, limit)) return std::nullopt;
    const std::size_t length = BigEndian(down_->buffer(), 0, 2);
    if (!down_->Await(2 + length, limit)) return std::nullopt;
    return down_->Take(2 + length).substr(2);
  }
  void Request(const std::string& text) {
    const std::string base64 = Base64(text);
    // Upward messages travel as Base64, unlike the replies, and the prefix counts the encoded
    // characters. The 23 bytes of a KEEP_ALIVE become 32 characters, so the prefix is 00 20. The
    // braces build a string of exactly two chars, which keeps a zero high byte. Two bytes can
    // state at most 65535 characters.
    up_->Send(std::string{static_cast<char>(base64.size() >> 8), static_cast<char>(base64.size() & 0xff)} + base64);
  }
  // The media request; its answer's head.
  std::string OpenMedia(const std::string& sid) {
    // The SID is a parameter rather than sid_, so that a test can ask for a tunnel that does not
    // exist.
    media_ = std::make_unique<TestSocket>(port_);
    media_->Send("GET /cgi-bin/downstream.cgi?SID=" + sid +
                 " HTTP/1.0\r\nUser-Agent: VVTK (ver=40)\r\nAccept: */*\r\nHost: 127.0.0.1\r\n" + authorization_ +
                 "\r\n");
    return media_->Take(media_->AwaitText("\r\n\r\n"));
  }
  // Every step up to START_STREAM_ACK (after the downward request when `downward_open`); false, with test
  // failures, when one goes wrong.
  bool Handshake(bool downward_open = false) {
    // The downward request is sent only when the caller has not opened it, and sid_ is tested
    // after that call has filled it. With `downward_open` the caller must have called OpenDownward
    // first.
    if (!downward_open && (OpenDownward().rfind("HTTP/1.0 200 ", 0) != 0 || sid_.empty())) return false;
    OpenUpward();
    // EXPECT records a failure and carries on, so the steps from here to the media channel do not
    // change the return value. The value_or texts keep a missing reply from being dereferenced.
    EXPECT_EQ(NextReply(), "OPEN VCM/1.0\r\n\r\n");
    Request(kSetup);
    const auto setup = NextReply();
    EXPECT_TRUE(setup && setup->rfind("SETUP_SYN_ACK VCM/1.0 200 OK\r\n", 0) == 0) << setup.value_or("none");
    // START_STREAM has to quote this session; another one is answered with 440.
    session_ = Field(setup.value_or(""), "Session");
    EXPECT_EQ(OpenMedia(sid_).rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
    // The media request goes out on its own connection, but this acknowledgement comes down the
    // tunnel. It must be read here, or it would be taken for the reply to START_STREAM. The order
    // matters too: START_STREAM before the media channel gets 402.
    EXPECT_EQ(NextReply().value_or("none").rfind("MEDIA_CH_ACK VCM/1.0 200 OK\r\n", 0), 0u);
    Request("START_STREAM VCM/1.0 \r\nSession: " + session_ + "\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n");
    const auto start = NextReply();
    return start && start->rfind("START_STREAM_ACK VCM/1.0 200 OK\r\n", 0) == 0;
  }

  std::optional<VcmPacket> NextPacket(std::chrono::milliseconds limit = 5s) {
    // The header is two bytes of length, two of sequence number and one shared by media and
    // position.
    if (!media_->Await(5, limit)) return std::nullopt;
    const std::size_t length = BigEndian(media_->buffer(), 0, 2);
    // Here the length counts the header itself, unlike in a reply frame: 1405 means 1400 bytes of
    // payload. Anything below 5 is refused, as substr(5) would throw on a shorter string.
    if (length < 5 || !media_->Await(length, limit)) return std::nullopt;
    const std::string bytes = media_->Take(length);
    // The high four bits are the media and the low four the position, so 0x23 is a middle packet
    // of media 2. The cast keeps a byte of 0x80 or more from turning negative where char is
    // signed: the shift would give -8 instead of 8.
    return VcmPacket{static_cast<std::uint16_t>(BigEndian(bytes, 2, 2)), static_cast<unsigned char>(bytes[4]) >> 4,
                     bytes[4] & 0x0f, bytes.substr(5)};
  }
  // The next frame, its packets' sequence numbers and positions appended to `packets`.
  std::optional<OlderFrame> NextFrame(std::vector<VcmPacket>* packets = nullptr) {
    std::string joined;
    while (auto packet = NextPacket()) {
      joined += packet->payload;
      const int position = packet->position;
      if (packets != nullptr) packets->push_back(std::move(*packet));
      // Positions 1 and 3 mean that more of the frame follows; 0 and 2 complete it.
      if (position != 0 && position != 2) continue;
      // The frame header is read from the joined payloads, once the frame is complete, because it
      // belongs to the frame and not to each packet.
      const auto header = ReadFrameHeader(joined);
      if (!header) return std::nullopt;
      return OlderFrame{*header, joined.substr(header->size())};
    }
    return std::nullopt;
  }

  const std::string& sid() const { return sid_; }
  const std::string& session() const { return session_; }
  // These three dereference their pointers, so the matching Open method must have been called
  // first, and media() must not be used after CloseMedia.
  TestSocket& down() { return *down_; }
  TestSocket& up() { return *up_; }
  TestSocket& media() { return *media_; }
  void CloseMedia() { media_.reset(); }

 private:
  std::uint16_t port_;
  std::string authorization_;
  // The SID from the downward answer's head, used in the media request's URL; session_ comes from
  // the SETUP reply and goes into START_STREAM.
  std::string sid_;
  std::string session_;
  std::unique_ptr<TestSocket> down_;
  std::unique_ptr<TestSocket> up_;
  std::unique_ptr<TestSocket> media_;
};

TEST(VcmTunnel, StreamsTheMpeg4ClipInNumberedPacketsThatDecodeLikeTheSource) {
  CameraOptions options;
  options.first_sequence = 65530;  // the numbers wrap within the first pictures
  auto camera = StartOlderCamera("legacy_dotted", options);
  ASSERT_NE(camera, nullptr);
  VcmClient client(camera->http_port());
  const std::string head = client.OpenDownward();
  EXPECT_EQ(head.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nContent-Type: application/x-vvtk-tunnelled\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Length"), std::string::npos) << "the connection stays open";
  ASSERT_FALSE(client.sid().empty()) << head;
  // Checked before Handshake opens the upward connection, since OPEN is due right after that.
  EXPECT_TRUE(client.down().SilentFor(100ms)) << "OPEN waits for the upward connection";
  ASSERT_TRUE(client.Handshake(true));

  std::vector<VcmPacket> packets;
  std::string stream;
  const int frames = kMpeg4Pictures + kMpeg4KeyInterval + 5;  // past the end of the clip, and round again
  for (int i = 0; i < frames; ++i) {
    const auto frame = client.NextFrame(&packets);
    ASSERT_TRUE(frame.has_value()) << "frame " << i;
    EXPECT_EQ(frame->header.tag, "MP4V");
    // The index runs on when the clip starts again, so the rule holds there only if the clip's
    // length is a multiple of the key interval.
    EXPECT_EQ(frame->header.type(), i % kMpeg4KeyInterval == 0 ? 0 : 1) << "frame " << i;
    EXPECT_EQ(frame->header.length, frame->payload.size());
    EXPECT_EQ(frame->header.words.size(), 20u);
    // Only payloads are collected: the decoder must see the bare video stream without the frame
    // headers.
    stream += frame->payload;
  }
  // Sixteen bits wide like the field in the packet, so it wraps with it: the sixth packet is 65535
  // and the seventh 0.
  std::uint16_t expected = 65530;
  bool whole = false;
  bool split = false;
  for (const VcmPacket& packet : packets) {
    EXPECT_EQ(packet.sequence, expected++);
    EXPECT_EQ(packet.media, 2);
    EXPECT_LE(packet.payload.size(), 1400u);
    // A middle packet exists only when a frame takes at least three, so seeing position 3 proves a
    // real split.
    whole = whole || packet.position == 0;
    split = split || packet.position == 3;
  }
  EXPECT_TRUE(whole && split) << "small pictures go whole, large ones first, middle and last";
  const std::string path = WriteTestFile("vcm.m4v", stream);
  EXPECT_TRUE(DecodeLikeTheClip(DecodedPictures(path, "m4v"), DecodedClip(OlderClips().mpeg4, "m4v")));

  // A keep-alive is answered; the log holds every request with the status of its reply.
  client.Request("KEEP_ALIVE VCM/1.0 \r\n\r\n");
  EXPECT_EQ(client.NextReply(), "KEEP_ALIVE_ACK VCM/1.0 200 OK\r\n\r\n");
  const std::vector<ReceivedRequest> log = camera->VcmRequests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].method, "SETUP");
  EXPECT_EQ(log[0].body, kSetup);
  EXPECT_EQ(log[1].method, "START_STREAM");
  EXPECT_EQ(log[2].method, "KEEP_ALIVE");
  for (const ReceivedRequest& request : log) EXPECT_EQ(request.status, 200) << request.method;
  const std::vector<ReceivedRequest> requests = camera->Requests();
  // The HTTP log holds the GET, the POST and the media request in that order; the VCM messages
  // have their own log. The logged path leaves out the SID query.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].path, "/cgi-bin/downstream.cgi");
  EXPECT_EQ(requests[2].user, "root");
  EXPECT_EQ(requests[2].status, 200);
}

TEST(VcmTunnel, RepliesSayWhatIsWrongWithARequest) {
  auto camera = StartOlderCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  const struct {
    const char* name;
    bool media_first;  // the media channel is open before the request
    std::string request;
    std::string reply;  // its start line
  } cases[] = {
      {"no MPEG-4 accepted", false,
       "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\nTransport: HTTP\r\nAccept: video/jpeg,\r\n\r\n",
       "SETUP_SYN_ACK VCM/1.0 431 unsupported video codec"},
      {"over UDP", false, "SETUP VCM/1.0 \r\nCSeq: 1\r\nTransport: UDP\r\nAccept: video/mp4v,\r\n\r\n",
       "SETUP_SYN_ACK VCM/1.0 420 UDP not supported"},
      {"start before the media channel", false, "START_STREAM VCM/1.0 \r\nSession: 1\r\nCSeq: 3\r\n\r\n",
       "START_STREAM_ACK VCM/1.0 402 bad sequence in request"},
      {"start another session", true, "START_STREAM VCM/1.0 \r\nSession: nobody\r\nCSeq: 3\r\n\r\n",
       "START_STREAM_ACK VCM/1.0 440 mismatch in setup information"},
      {"a request the camera does not know", false, "STOP_EVERYTHING VCM/1.0 \r\n\r\n",
       "STOP_EVERYTHING_ACK VCM/1.0 400 syntax error"},
      {"no VCM at all", false, "hello\r\n\r\n", "ERROR VCM/1.0 400 syntax error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new tunnel, so no earlier request has changed the state it starts from. The
    // camera is shared.
    VcmClient client(camera->http_port());
    client.OpenDownward();
    client.OpenUpward();
    ASSERT_EQ(client.NextReply(), "OPEN VCM/1.0\r\n\r\n");
    if (c.media_first) {
      client.Request(kSetup);
      // The SETUP and media acknowledgements are read away here, so that the next reply belongs to
      // the case's own request.
      ASSERT_TRUE(client.NextReply().has_value());
      client.OpenMedia(client.sid());
      ASSERT_TRUE(client.NextReply().has_value());
    }
    client.Request(c.request);
    const auto reply = client.NextReply();
    ASSERT_TRUE(reply.has_value());
    // The reply's name is the request's with _ACK, or _SYN_ACK for SETUP; a text that is no VCM
    // request gets ERROR.
    EXPECT_EQ(reply->substr(0, reply->find("\r\n")), c.reply);
  }
}

TEST(VcmTunnel, FaultsBreakTheTunnelAsTheyAreSet) {
  auto camera = StartOlderCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  const std::uint16_t port = camera->http_port();

  // A refused login, by a wrong password or a fault.
  VcmClient wrong(port, Authorization("wrong"));
  EXPECT_EQ(wrong.OpenDownward().rfind("HTTP/1.0 401 Unauthorized\r\n", 0), 0u);
  camera->AddFault(Fault::Refuse(401).On("control.cgi").Times(1));
  // This client has the right password, so its 401 can only come from the fault, which serves one
  // request.
  VcmClient refused(port);
  const std::string head = refused.OpenDownward();
  EXPECT_EQ(head.rfind("HTTP/1.0 401 Unauthorized\r\n", 0), 0u);
  EXPECT_NE(head.find("WWW-Authenticate: Basic realm=\"legacy_dotted\""), std::string::npos) << head;

  // Wrong replies: another name, another status, no Session; then the faults are used up.
  camera->AddVcmFault({.reply = "OPEN", .name = "SETUP_SYN_ACK", .status = 200});
  // The two faults for SETUP_SYN_ACK are used one per reply in the order they were added: the
  // first SETUP gets the 440, the second loses its Session, and the third is answered normally.
  camera->AddVcmFault({.reply = "SETUP_SYN_ACK", .status = 440});
  camera->AddVcmFault({.reply = "SETUP_SYN_ACK", .without_session = true});
  VcmClient broken(port);
  broken.OpenDownward();
  broken.OpenUpward();
  EXPECT_EQ(broken.NextReply(), "SETUP_SYN_ACK VCM/1.0 200 OK\r\n\r\n");
  broken.Request(kSetup);
  const std::string mismatch = broken.NextReply().value_or("none");
  EXPECT_EQ(mismatch.substr(0, mismatch.find("\r\n")), "SETUP_SYN_ACK VCM/1.0 440 mismatch in setup information");
  broken.Request(kSetup);
  EXPECT_EQ(broken.NextReply(), "SETUP_SYN_ACK VCM/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
  broken.Request(kSetup);
  EXPECT_NE(Field(broken.NextReply().value_or(""), "Session"), "");
  const std::vector<ReceivedRequest> log = camera->VcmRequests();
  // Four replies were read but three requests are logged, because OPEN answers no request.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].status, 440);
  EXPECT_EQ(log[0].fault, "vcm");
  EXPECT_EQ(log[1].fault, "vcm");
  EXPECT_EQ(log[2].fault, "");

  // A media channel for no tunnel.
  VcmClient stray(port);
  EXPECT_EQ(stray.OpenMedia("12345").rfind("HTTP/1.0 404 ", 0), 0u);

  // Closing: by the camera, every connection of every tunnel; by the client, one connection ends its tunnel.
  VcmClient closed(port);
  ASSERT_TRUE(closed.Handshake());
  ASSERT_TRUE(closed.NextFrame().has_value());
  camera->CloseHttpStreams();
  for (TestSocket* socket : {&closed.down(), &closed.up(), &closed.media()}) {
    EXPECT_EQ(socket->WaitForEnd(2s), SocketEnd::kClosed);
  }
  // Opened after CloseHttpStreams, so its connections can end only through its own CloseMedia.
  VcmClient left(port);
  ASSERT_TRUE(left.Handshake());
  left.CloseMedia();
  EXPECT_EQ(left.down().WaitForEnd(2s), SocketEnd::kClosed);
  EXPECT_EQ(left.up().WaitForEnd(2s), SocketEnd::kClosed);
}

TEST(VcmTunnel, StallKeepsTheTunnelSilentAndPicturesResumeAtAKeyPicture) {
  auto camera = StartOlderCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  VcmClient client(camera->http_port());
  ASSERT_TRUE(client.Handshake());
  ASSERT_TRUE(client.NextFrame().has_value());

  camera->StallHttpStreams(true);
  ASSERT_TRUE(client.media().Drain(100ms));  // what was sent before the stall
  client.Request("KEEP_ALIVE VCM/1.0 \r\n\r\n");
  // SETUP, START_STREAM and the keep-alive make three. Waiting for the camera to have logged the
  // last one shows that the silence below is not just a request still on its way.
  ASSERT_TRUE(camera->WaitForVcmRequests(3, 5s));
  EXPECT_TRUE(client.media().SilentFor(200ms));
  EXPECT_TRUE(client.down().SilentFor(10ms)) << "the keep-alive is not answered";
  EXPECT_EQ(camera->VcmRequests().back().fault, "stall");
  // Status 0 stands for a request that got no reply.
  EXPECT_EQ(camera->VcmRequests().back().status, 0);
  VcmClient newcomer(camera->http_port());
  EXPECT_EQ(newcomer.OpenDownward(100ms), "") << "a new tunnel is not answered either";
  EXPECT_EQ(camera->Requests().back().fault, "stall");

  camera->StallHttpStreams(false);
  const auto frame = client.NextFrame();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->header.type(), 0) << "the first picture after the stall is a key picture";
  // The explicit length is needed because the literal starts with zero bytes; without it the
  // string would be empty.
  EXPECT_EQ(frame->payload.substr(0, 4), std::string("\0\0\1\xb0", 4)) << "with the VOL in front";
}

TEST(VcmTunnel, TheFrameHeaderCarriesTheEventsOfChannelZeroAndACorruptionOnce) {
  auto camera = StartOlderCamera("legacy_dotted");
  ASSERT_NE(camera, nullptr);
  VcmClient client(camera->http_port());
  ASSERT_TRUE(client.Handshake());
  const auto quiet = client.NextFrame();
  ASSERT_TRUE(quiet.has_value());
  // The baseline: with nothing set, the same header fields must be clear, or the checks below
  // would prove little.
  EXPECT_FALSE(quiet->header.motion(0) || quiet->header.input(0) || quiet->header.video_loss());
  EXPECT_EQ(quiet->header.pir_item(), 0xe0);

  camera->SetMotion(2, true);
  // The third argument is the channel. Window 0 must stay clear in the header, which shows that
  // channel 1's motion does not leak into channel 0.
  camera->SetMotion(0, true, 1);  // another channel's
  camera->SetInput(1, true);
  camera->SetInput(6, true);
  camera->SetPir(true);
  camera->SetVideoLoss(true);
  std::optional<OlderFrame> busy;
  // Frames sent before the events were set may still be waiting to be read, so up to ten are read
  // until the PIR item changes from 0xe0 to 0xe1.
  for (int i = 0; i < 10 && !(busy && busy->header.pir_item() == 0xe1); ++i) busy = client.NextFrame();
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->header.pir_item(), 0xe1);
  EXPECT_TRUE(busy->header.motion(2));
  EXPECT_FALSE(busy->header.motion(0));
  EXPECT_TRUE(busy->header.input(1) && busy->header.input(6));
  EXPECT_FALSE(busy->header.input(0) || busy->header.input(7));
  EXPECT_TRUE(busy->header.video_loss());

  camera->CorruptStreams();
  int corrupt = 0;
  // Frames already on their way still carry MP4V, so the position of the corrupt one is not fixed,
  // only that there is exactly one in ten. Its header must still parse, or NextFrame would return
  // nothing.
  for (int i = 0; i < 10; ++i) {
    const auto frame = client.NextFrame();
    ASSERT_TRUE(frame.has_value());
    corrupt += frame->header.tag == "XXXX" ? 1 : 0;
    EXPECT_TRUE(frame->header.tag == "XXXX" || frame->header.tag == "MP4V") << frame->header.tag;
  }
  EXPECT_EQ(corrupt, 1);
}

}  // namespace
}  // namespace corvane::camera_sim::test
