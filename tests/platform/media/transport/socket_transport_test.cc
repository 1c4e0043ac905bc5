// The socket transports against a scripted camera on the loopback interface: the connection's reports, the
// RTSP text for the client, and interleaved RTP and RTCP for the subsessions of a real media session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/media/receive/receive_test_util.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/groupsock_transport.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/media/transport/socket_test_util.h"
#include "platform/media/transport/streamsock_transport.h"

namespace media::test {
namespace {

using transport::EConnectionErrorCode;
using transport::EConnectionStatus;
using transport::SocketTransport;
using Status = std::pair<EConnectionStatus, EConnectionErrorCode>;
using Bytes = std::vector<std::uint8_t>;

constexpr char kOptions[] = "IP=V4,Protocol=tcp,RBuffSize=50000";
constexpr char kSdp[] =
    "v=0\r\n"
    "o=- 1 1 IN IP4 127.0.0.1\r\n"
    "s=camera\r\n"
    "t=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\n"
    "a=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 packetization-mode=1\r\n"
    "a=control:trackID=1\r\n";
// The one stream of kSdp is set up on the first pair of channels.
constexpr std::uint8_t kRtpChannel = 0;
constexpr std::uint8_t kRtcpChannel = 1;

// Interleaved framing as RTSP defines it: a dollar sign, the channel, the length in two bytes with
// the high one first, then the packet. An 8-byte packet on channel 1 gets the header '$', 1, 0, 8
// and makes a frame of 12 bytes. The packet may not exceed 65,535 bytes, the most the length can
// express.
Bytes Frame(std::uint8_t channel, const Bytes& packet) {
  Bytes frame(4 + packet.size());
  frame[0] = '$';
  frame[1] = channel;
  frame[2] = static_cast<std::uint8_t>(packet.size() >> 8);
  frame[3] = static_cast<std::uint8_t>(packet.size() & 0xFF);
  std::copy(packet.begin(), packet.end(), frame.begin() + 4);
  return frame;
}

// A single H.264 NAL unit "41 nn": one unit per packet.
Bytes Picture(std::uint16_t sequence) {
  // A step of 3000 is a thirtieth of a second on the 90,000 Hz clock that kSdp declares. The
  // second payload byte is the low byte of the sequence number, which is how tests tell pictures
  // apart.
  return RtpBytes({sequence, sequence * 3000u, true, {0x41, static_cast<std::uint8_t>(sequence)}});
}

// Built from iterators, so zero bytes inside a packet are kept.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Builds either transport for a port given as text in the URI. The callbacks point into reports,
// so that object has to outlive the transport.
template <typename T>
std::shared_ptr<SocketTransport> Make(SocketLoop& loop, std::uint16_t port, Reports& reports,
                                      const char* host = "127.0.0.1") {
  transport::ContentStreamUri uri;
  uri.host = host;
  uri.port_text = std::to_string(port);
  uri.path = "live";
  return std::make_shared<T>(loop.env(), uri, Authenticator(), std::make_shared<transport::Options>(kOptions),
                             reports.OnError(), reports.OnStatus());
}

// The media session of kSdp over a transport, its stream registered and read.
struct Stream {
  // The order matters: the session is built from the SDP, its first subsession initiated and then
  // registered with the transport, and only then is a reader put on the source that initiating
  // provides. A constructor cannot use ASSERT, so failures here are recorded and the code goes on.
  explicit Stream(UsageEnvironment& env, std::shared_ptr<SocketTransport> transport)
      : session(transport::TransportMediaSession::createNew(env, std::move(transport), kSdp)) {
    MediaSubsessionIterator walk(*session);
    subsession = static_cast<transport::TransportMediaSubsession*>(walk.next());
    EXPECT_TRUE(subsession->initiate(-1));
    EXPECT_TRUE(subsession->Register());
    reader = std::make_unique<UnitReader>(*subsession->readSource());
  }
  ~Stream() { Close(); }
  void Close() {
    Medium::close(session);
    // The destructor calls Close again, so the pointer may not keep naming a closed session. The
    // reader is left in place, which lets a test look at the units after closing.
    session = nullptr;
  }
  std::vector<std::string> Units() const {
    std::vector<std::string> units;
    for (const ReceivedUnit& unit : reader->units()) units.push_back(Text(unit.data));
    return units;
  }

  transport::TransportMediaSession* session;
  transport::TransportMediaSubsession* subsession = nullptr;
  std::unique_ptr<UnitReader> reader;
};

class SocketTransportTest : public ::testing::Test {
 protected:
  // Each pass ends with the camera's turn, so sending, receiving and the transport's callbacks
  // interleave on one thread.
  SocketTransportTest() {
    loop_.between = [this] { camera_.Service(); };
  }

  // Opens the transport and waits for its report of the connection.
  void Connect() {
    // Open comes before Accept, as there is nothing to accept until the connect has started. An
    // ASSERT that fails here leaves this helper but not the test that called it.
    ASSERT_EQ(transport_->Open(), 0);
    ASSERT_TRUE(camera_.Accept());
    ASSERT_TRUE(loop_.RunUntil([&] { return !reports_.statuses.empty(); }));
    ASSERT_EQ(reports_.statuses.back(), Status(transport::kConnected, transport::kNoError));
    // Emptied so that a later wait for a status sees the next report and not this one.
    reports_.statuses.clear();
  }
  void Send(const Bytes& bytes) { camera_.Send(std::span<const std::uint8_t>(bytes)); }
  // Waiting for the camera's queue to empty as well makes sure that bytes queued behind the last
  // unit were sent too.
  bool UnitsArrive(const Stream& stream, std::size_t count) {
    return loop_.RunUntil([&] { return stream.reader->units().size() >= count && camera_.unsent() == 0; });
  }

  SocketLoop loop_;
  FakeCamera camera_;
  Reports reports_;
  // Declared last and so destroyed first, while the loop's environment and the reports it refers
  // to still exist.
  std::shared_ptr<SocketTransport> transport_ = Make<transport::StreamsockTransport>(loop_, camera_.port(), reports_);
};

TEST_F(SocketTransportTest, BothTransportsConnectAndSayWhatTheyCarry) {
  struct Case {
    const char* name;
    std::function<std::shared_ptr<SocketTransport>(SocketLoop&, std::uint16_t, Reports&)> make;
    bool interleaved;
  };
  // A lambda per row turns the two template instances into one function type, so the same checks
  // can run on both.
  const Case cases[] = {
      {"StreamsockTransport",
       [](SocketLoop& loop, std::uint16_t port, Reports& reports) {
         return Make<transport::StreamsockTransport>(loop, port, reports);
       },
       true},
      {"GroupsockTransport",
       [](SocketLoop& loop, std::uint16_t port, Reports& reports) {
         return Make<transport::GroupsockTransport>(loop, port, reports);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reports reports;
    // Both rows use the fixture's camera. Its Accept drops the previous row's connection before
    // taking the new one.
    auto transport = c.make(loop_, camera_.port(), reports);
    EXPECT_STREQ(transport->GetName(), c.name);
    EXPECT_EQ(transport->StreamUsingTcp(), c.interleaved);
    EXPECT_FALSE(transport->IsTunnelled());
    EXPECT_FALSE(transport->IsSecure());
    EXPECT_FALSE(transport->SupportsBackchannel());
    EXPECT_EQ(transport->GetUri()->host, "127.0.0.1");
    EXPECT_EQ(transport->GetState(), transport::kStateNotOpened);

    ASSERT_EQ(transport->Open(), 0);
    // The state changes inside Open, but the callbacks wait for a pass.
    EXPECT_EQ(transport->GetState(), transport::kStateOpening);
    EXPECT_TRUE(reports.statuses.empty()) << "reported inside Open";
    ASSERT_TRUE(camera_.Accept());
    ASSERT_TRUE(loop_.RunUntil([&] { return !reports.statuses.empty(); }));
    EXPECT_EQ(reports.statuses, std::vector<Status>{Status(transport::kConnected, transport::kNoError)});
    EXPECT_TRUE(reports.errors.empty());
    EXPECT_EQ(transport->GetState(), transport::kStateConnected);
    EXPECT_EQ(transport->Open(), 0) << "a second Open leaves the connection alone";

    const Bytes report = {0x81, 201, 0, 1, 1, 2, 3, 4};
    // Only the interleaving transport takes a packet for a channel; the other refuses it even
    // though it is connected.
    EXPECT_EQ(transport->SendInterleaved(report.data(), static_cast<std::uint32_t>(report.size()), kRtcpChannel),
              c.interleaved);
    // 65,536 is one more than the frame's two length bytes can express, so both transports must
    // refuse it.
    const Bytes too_long(65536, 0x80);
    EXPECT_FALSE(transport->SendInterleaved(too_long.data(), 65536, kRtcpChannel));
    if (c.interleaved) {
      // Four header bytes and the 8 of the report: 12 in all. The refused long packet must not
      // have left anything on the wire.
      ASSERT_TRUE(loop_.RunUntil([&] { return camera_.received().size() == report.size() + 4; }));
      EXPECT_EQ(camera_.received(), Text(Frame(kRtcpChannel, report)));
    }
  }
}

TEST_F(SocketTransportTest, RBuffSizeRaisesTheReceiveBufferAboveAKeyFramesBurst) {
  std::ifstream limit_file("/proc/sys/net/core/rmem_max");
  long limit = 0;
  // The kernel caps a receive buffer request at this limit. If the limit is not above the burst
  // size, asking for more could not show any effect.
  if (!(limit_file >> limit) || limit <= media::RtspConnection::kKeyFrameBurstBytes) {
    GTEST_SKIP() << "the system caps receive buffers at a key frame's burst";
  }
  // Never above the system's limit, since a larger request would be cut down silently and the
  // final check would fail.
  const long asked = std::min<long>(limit, 3'000'000);
  transport::ContentStreamUri uri;
  uri.host = "127.0.0.1";
  uri.port_override = camera_.port();
  transport::StreamsockTransport transport(loop_.env(), uri, Authenticator(),
                                           std::make_shared<transport::Options>("RBuffSize=" + std::to_string(asked)),
                                           reports_.OnError(), reports_.OnStatus());
  ASSERT_EQ(transport.Open(), 0);
  int value = 0;
  socklen_t length = sizeof value;
  // No pass has run: the socket exists and its buffer is already set when Open returns.
  ASSERT_EQ(getsockopt(transport.connection()->descriptor(), SOL_SOCKET, SO_RCVBUF, &value, &length), 0);
  EXPECT_GE(value, asked);
}

TEST_F(SocketTransportTest, ARefusedConnectIsReportedOnceFromTheScheduler) {
  // The fixture's own transport shares these reports but is never opened here, so whatever arrives
  // comes from this one.
  auto transport = Make<transport::StreamsockTransport>(loop_, UnusedPort(), reports_);
  transport->Open();
  EXPECT_TRUE(reports_.errors.empty()) << "reported inside Open";
  ASSERT_TRUE(loop_.RunUntil([&] { return !reports_.statuses.empty(); }));
  // A few more passes would expose a repeated report; the comparisons below accept exactly one
  // error and one status.
  for (int i = 0; i < 5; ++i) loop_.Pass(1);
  EXPECT_EQ(reports_.errors, (std::vector<std::pair<int, std::string>>{{-ECONNREFUSED, std::strerror(ECONNREFUSED)}}));
  EXPECT_EQ(reports_.statuses, std::vector<Status>{Status(transport::kConnectionFailed, transport::kRefused)});
  EXPECT_EQ(transport->GetState(), transport::kStateRefused);
  // 0 means that no byte was accepted, unlike a request made while connecting, which is queued.
  EXPECT_EQ(transport->SendRtspRequest("OPTIONS", 7, nullptr), 0);
}

TEST_F(SocketTransportTest, AConnectWithoutAnswerFailsAfterTenSeconds) {
  // Has to exist before Open so that the connect's deadline is taken from it and the test need not
  // wait ten real seconds.
  corvane::clock::ManualClock clock(1'000'000'000'000, 0);
  FakeCamera silent(AF_INET, 0);
  silent.FillBacklog();
  auto transport = Make<transport::GroupsockTransport>(loop_, silent.port(), reports_);
  transport->Open();
  for (int i = 0; i < 10; ++i) loop_.Pass(1);
  ASSERT_TRUE(reports_.statuses.empty());
  // The clock counts nanoseconds, so this is ten seconds in one step.
  clock.Advance(10'000'000'000);
  loop_.Pass(0);
  EXPECT_EQ(reports_.errors, (std::vector<std::pair<int, std::string>>{{-ETIMEDOUT, std::strerror(ETIMEDOUT)}}));
  EXPECT_EQ(reports_.statuses, std::vector<Status>{Status(transport::kConnectionFailed, transport::kUnreachable)});
}

TEST_F(SocketTransportTest, NothingIsReportedOnceTheTransportIsGone) {
  // Destroyed before the report of its refused connect could run.
  Reports early;
  auto refused = Make<transport::StreamsockTransport>(loop_, UnusedPort(), early);
  refused->Open();
  // Drops the last reference before any pass has run, so the report of the refusal is still
  // pending.
  refused.reset();
  // Destroyed by its own error callback: the status that would follow is not sent.
  Reports late;
  transport::ContentStreamUri uri;
  uri.host = "127.0.0.1";
  uri.port_text = std::to_string(UnusedPort());
  // Declared separately from its assignment because the callback captures it by reference and
  // resets it.
  std::shared_ptr<SocketTransport> closing;
  closing = std::make_shared<transport::StreamsockTransport>(
      loop_.env(), uri, Authenticator(), std::make_shared<transport::Options>(),
      [&](int code, const std::string& text) {
        // Recorded before the reset: destroying the transport may destroy this callback and its
        // captures with it.
        late.errors.emplace_back(code, text);
        closing.reset();
      },
      late.OnStatus());
  closing->Open();
  // Enough passes for both refusals to come through, so the empty lists below show that reports
  // were withheld and not merely late.
  for (int i = 0; i < 10; ++i) loop_.Pass(1);
  EXPECT_TRUE(early.errors.empty());
  EXPECT_TRUE(early.statuses.empty());
  EXPECT_EQ(late.errors.size(), 1u);
  EXPECT_TRUE(late.statuses.empty());
  EXPECT_EQ(closing, nullptr);
}

// Requests made before the connection exists wait for it; the camera's reply reaches the client.
TEST_F(SocketTransportTest, RequestsWaitForTheConnectionAndRepliesReachTheClient) {
  // The reply handler is a lambda without captures, so it can reach only static data. The list is
  // cleared because it survives a repeated run of the test.
  static std::vector<std::pair<int, std::string>> replies;
  replies.clear();
  transport::TransportRTSPClient* client = transport::TransportRTSPClient::createNew(loop_.env(), transport_, 0, "t");
  const std::string early = "SET_PARAMETER rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 99\r\n\r\n";
  ASSERT_EQ(transport_->Open(), 0);
  // The full length is returned although nothing can be on the wire yet: the request is queued.
  EXPECT_EQ(transport_->SendRtspRequest(early.data(), early.size(), client), static_cast<int>(early.size()));
  ASSERT_NE(client->sendOptionsCommand([](transport::TransportRTSPClient*, int result, char* text) {
    // The text is copied before it is freed; the handler owns it and may receive null.
    replies.emplace_back(result, text != nullptr ? text : "");
    delete[] text;
  }),
            0u);

  ASSERT_TRUE(camera_.Accept());
  ASSERT_TRUE(loop_.RunUntil([&] { return !reports_.statuses.empty(); }));
  client->SendPendingRequests();  // as the session driver does on the connected status
  // The early request ends in a blank line too, so that ending alone proves nothing. OPTIONS must
  // directly follow a blank line, and the whole must end in another.
  ASSERT_TRUE(loop_.RunUntil([&] {
    return camera_.received().find("\r\n\r\nOPTIONS") != std::string::npos && camera_.received().ends_with("\r\n\r\n");
  }));
  EXPECT_TRUE(camera_.received().starts_with(early));
  // The request written by hand used CSeq 99 and does not touch the client's own numbering, which
  // starts at 1. The reply below has to carry that 1 to be matched.
  EXPECT_NE(camera_.received().find("CSeq: 1\r\n"), std::string::npos);

  // Cuts the reply into three-byte pieces, so it reaches the client only if the partial text is
  // kept and joined.
  camera_.set_piece_bytes(3);
  camera_.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, PLAY\r\n\r\n");
  ASSERT_TRUE(loop_.RunUntil([&] { return !replies.empty(); }));
  EXPECT_EQ(replies[0].first, 0);
  Medium::close(client);
}

TEST_F(SocketTransportTest, InterleavedMediaReachesItsSubsessionWhateverTheSplit) {
  Connect();
  Stream stream(loop_.env(), transport_);
  std::uint16_t sequence = 1;
  std::vector<std::string> expected;
  // 0 sends as much as the socket takes. The small sizes put cuts inside the four-byte frame
  // header as well as inside packets and text lines.
  for (std::size_t piece : {0u, 1u, 2u, 3u, 5u, 11u}) {
    SCOPED_TRACE(piece);
    camera_.set_piece_bytes(piece);
    Send(Frame(kRtpChannel, Picture(sequence)));
    // Channels nobody set up, RTP and RTCP: dropped.
    Send(Frame(4, RtpBytes({sequence, 0, true, {0x41, 0xEE}})));
    Send(Frame(5, SenderReportBytes(kSsrc, NtpOfUnixSeconds(1'700'000'000), 0)));
    camera_.Send("\r\n");
    // Text from the camera between frames: no client asked for it.
    camera_.Send("RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n");
    // Ties the pictures' RTP clock to wall time, which the synchronization check after the loop
    // depends on.
    Send(Frame(kRtcpChannel, SenderReportBytes(kSsrc, NtpOfUnixSeconds(1'700'000'000), sequence * 3000u)));
    Send(Frame(kRtpChannel, Picture(static_cast<std::uint16_t>(sequence + 1))));
    expected.push_back(Text({0x41, static_cast<std::uint8_t>(sequence)}));
    expected.push_back(Text({0x41, static_cast<std::uint8_t>(sequence + 1)}));
    // Two pictures per round, so the six rounds end with units 1 to 12 in order.
    sequence = static_cast<std::uint16_t>(sequence + 2);
    ASSERT_TRUE(UnitsArrive(stream, expected.size()));
    // A dropped packet that got through after all, such as the one with payload byte 0xEE, would
    // have time to appear before the lists are compared.
    for (int i = 0; i < 3; ++i) loop_.Pass(1);
    EXPECT_EQ(stream.Units(), expected);
    // Frames, stray line ends and unasked text must all have been consumed, leaving no remainder
    // for the next round.
    EXPECT_EQ(transport_->connection()->buffered_bytes(), 0u);
  }
  EXPECT_TRUE(stream.subsession->rtpSource()->hasBeenSynchronizedUsingRTCP());
  EXPECT_TRUE(reports_.errors.empty());
}

TEST_F(SocketTransportTest, AfterACloseOrAResetOpenReconnectsAndTheSubsessionsStay) {
  Connect();
  Stream stream(loop_.env(), transport_);
  camera_.Close();
  ASSERT_TRUE(loop_.RunUntil([&] { return !reports_.statuses.empty(); }));
  for (int i = 0; i < 10; ++i) loop_.Pass(1);
  EXPECT_EQ(reports_.errors,
            (std::vector<std::pair<int, std::string>>{{-ECONNRESET, "Connection closed by the camera"}}));
  EXPECT_EQ(reports_.statuses, std::vector<Status>{Status(transport::kConnectionFailed, transport::kClosed)});
  // A connection lost after it was up goes back to the unopened state, which is what lets Open
  // connect again.
  EXPECT_EQ(transport_->GetState(), transport::kStateNotOpened);
  EXPECT_EQ(transport_->SendRtspRequest("OPTIONS", 7, nullptr), 0);
  // Without this the old failure status would end the wait in Connect at once.
  reports_ = {};

  Connect();
  // The stream was registered on the previous connection and is not registered again; its picture
  // arriving shows that the registration belongs to the transport.
  Send(Frame(kRtpChannel, Picture(1)));
  ASSERT_TRUE(UnitsArrive(stream, 1));

  // A reset drops the connection at once and, unlike a close by the camera, reports nothing.
  transport_->ResetTransport();
  EXPECT_EQ(transport_->GetState(), transport::kStateNotOpened);
  EXPECT_EQ(transport_->connection(), nullptr);
  // Checked before Connect, whose Accept clears the flag.
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.saw_close(); }));
  Connect();
  Send(Frame(kRtpChannel, Picture(2)));
  ASSERT_TRUE(UnitsArrive(stream, 2));
  EXPECT_EQ(stream.Units(), (std::vector<std::string>{"\x41\x01", "\x41\x02"}));
  EXPECT_TRUE(reports_.errors.empty());
  // The first connection, the one after the camera's close and the one after the reset.
  EXPECT_EQ(camera_.connections(), 3);
}

TEST_F(SocketTransportTest, JunkFromTheCameraStaysBoundedAndTheStreamGoesOn) {
  constexpr std::size_t kJunkBytes = std::size_t{3} * 1024 * 1024;
  Bytes noise(kJunkBytes);
  // A fixed seed gives the same noise on every run. The bytes are taken from bit 16 up, because
  // the low bits of such a generator repeat after short periods.
  std::uint32_t seed = 12345;
  for (std::uint8_t& byte : noise) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
  Bytes frames;
  // Frames of the greatest length, 65,539 bytes with the header; 48 of them pass the 3 MB mark.
  while (frames.size() < kJunkBytes) {
    Bytes packet(65535, 0xAB);
    packet[0] = 0x80;
    const Bytes frame = Frame(9, packet);
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  struct Case {
    const char* name;
    std::string junk;
  };
  const Case cases[] = {
      {"a line that never ends", std::string(kJunkBytes, 'x')},
      {"a header that never ends", "RTSP/1.0 200 OK\r\nX-Junk: " + std::string(kJunkBytes, 'a')},
      {"a body announced beyond the cap", "RTSP/1.0 200 OK\r\nContent-Length: 99999999\r\n\r\n" + Text(noise)},
      {"huge frames on a channel nobody set up", Text(frames)},
      {"binary noise", Text(noise)},
  };
  Connect();
  Stream stream(loop_.env(), transport_);
  std::size_t most_held = 0;
  // Replaces the fixture's hook, so it has to service the camera itself. Sampling after each pass
  // catches the peak while the junk is still arriving.
  loop_.between = [&] {
    camera_.Service();
    if (transport_->connection() != nullptr)
      most_held = std::max(most_held, transport_->connection()->buffered_bytes());
  };
  std::uint16_t sequence = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera_.Send(c.junk);
    // Whatever frame or line the junk left open ends within a frame's length and a line end.
    camera_.Send(std::string(65540, 'x') + "\r\n");
    // The 65,540 bytes of filler are one more than the longest frame, 4 + 65,535, so a frame left
    // open by the junk is used up before this picture starts.
    Send(Frame(kRtpChannel, Picture(sequence)));
    // One picture per case, so its sequence number is also the number of units expected so far.
    ASSERT_TRUE(UnitsArrive(stream, sequence));
    EXPECT_EQ(stream.Units().back(), Text({0x41, static_cast<std::uint8_t>(sequence)}));
    ++sequence;
  }
  // At most one full frame, 65,539 bytes, may ever be held, although each case sends more than 3
  // MB.
  EXPECT_LE(most_held, std::size_t{4} + 65535);
  EXPECT_EQ(transport_->GetState(), transport::kStateConnected);
  EXPECT_TRUE(reports_.errors.empty());
}

// A reply handler that closes everything, the transport included, while a frame follows the reply in the
// same read: the frame is dropped and nothing touches the transport any more.
TEST_F(SocketTransportTest, AReplyHandlerMayDestroyTheTransportMidRead) {
  // Static so that the handler, a lambda without captures, can call it. It is filled in further
  // down, before the camera sends the reply that triggers it.
  static std::function<void()> on_reply;
  Connect();
  auto stream = std::make_unique<Stream>(loop_.env(), transport_);
  transport::TransportRTSPClient* client = transport::TransportRTSPClient::createNew(loop_.env(), transport_, 0, "t");
  client->sendOptionsCommand([](transport::TransportRTSPClient*, int, char* text) {
    delete[] text;
    on_reply();
  });
  // The request must be out before the reply is queued, so that CSeq 1 has something to answer.
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.received().ends_with("\r\n\r\n"); }));
  // Expires when the last shared reference is gone, wherever it is held, so it shows the real end
  // of the transport.
  const std::weak_ptr<SocketTransport> watch = transport_;
  on_reply = [&] {
    // Session and client go before the fixture's reference, so nothing that uses the transport is
    // left when it is dropped.
    stream->Close();
    Medium::close(client);
    transport_.reset();
  };
  // Queued as one string so that the reply and the frame behind it leave in a single send.
  std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n" + Text(Frame(kRtpChannel, Picture(1)));
  camera_.Send(reply);
  ASSERT_TRUE(loop_.RunUntil([&] { return watch.expired(); }));
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.saw_close(); }));
  // The reader outlives the closed session, so a picture delivered in spite of the close would be
  // seen here.
  EXPECT_TRUE(stream->reader->units().empty());
  EXPECT_TRUE(reports_.errors.empty());
  EXPECT_TRUE(reports_.statuses.empty());
}

// The session driver deletes its scheduler before it lets go of its transport.
TEST(SocketTransportLifetime, ATransportMayOutliveItsScheduler) {
  FakeCamera camera;
  Reports reports;
  // Declared outside the block below and so still alive when the loop, with its environment and
  // scheduler, is destroyed at the block's end.
  std::shared_ptr<SocketTransport> transport;
  {
    SocketLoop loop;
    loop.between = [&] { camera.Service(); };
    transport = Make<transport::StreamsockTransport>(loop, camera.port(), reports);
    ASSERT_EQ(transport->Open(), 0);
    ASSERT_TRUE(camera.Accept());
    ASSERT_TRUE(loop.RunUntil([&] { return !reports.statuses.empty(); }));
    const std::string teardown = "TEARDOWN rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 9\r\n\r\n";
    // No pass follows, so whatever of this request is still queued stays with a transport whose
    // scheduler is about to go.
    EXPECT_GT(transport->SendRtspRequest(teardown.data(), teardown.size(), nullptr), 0);
  }
  transport.reset();
  // The loop that serviced the camera is gone. One call by hand is enough, as it reads everything
  // waiting and then the close.
  camera.Service();
  EXPECT_TRUE(camera.saw_close());
  // The connected status from before remains the only report; ending without a scheduler adds
  // neither a status nor an error.
  EXPECT_EQ(reports.statuses.size(), 1u);
  EXPECT_TRUE(reports.errors.empty());
}

}  // namespace
}  // namespace media::test
