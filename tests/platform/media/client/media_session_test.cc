// Media sessions from session descriptions, their subsessions' sources over TCP and over UDP, and normal
// play time from the PLAY reply.
#include "platform/media/session/media_session.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/media/client/client_test_util.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/session/udp_socket_pair.h"
#include "platform/media/transport/groupsock_transport.h"
#include "platform/select/select_sets.h"

namespace media::test {
namespace {

using transport::TransportMediaSession;
using transport::TransportMediaSubsession;
using SessionPtr = std::unique_ptr<TransportMediaSession, void (*)(Medium*)>;

// Five media sections of which four become subsessions, so a stream's index is not its section's:
// the MPEG4-GENERIC section is the fourth, but stream 2. Lines end in a bare LF here and in CR LF
// in the short descriptions of the tests below, so both endings are covered.
const char kSdp[] =
    "v=0\n"
    "o=- 1 1 IN IP4 192.0.2.7\n"
    "s=Live \n"
    "a=control:*\n"
    "m=video 0 RTP/AVP 96\n"
    "a=rtpmap:96 H264/90000\n"
    "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAH5WoFAFuQA==,aM48gA==\n"
    "a=control:trackID=1\n"
    "m=video 0 RTP/SAVP 96\n"  // not RTP/AVP: left out
    "a=rtpmap:96 H264/90000\n"
    "m=audio 0 RTP/AVP 0\n"  // static: PCMU/8000 without a=rtpmap
    "a=control:trackID=2\n"
    "m=audio 0 RTP/AVP 97\n"
    "a=rtpmap:97 mpeg4-generic/16000/2\n"
    "a=fmtp:97 streamtype=5; mode=AAC-hbr; config=1408; sizelength=13; indexlength=3; indexdeltalength=3\n"
    "a=control:rtsp://192.0.2.7/live/trackID=3\n"
    "m=application 0 RTP/AVP 107\n"
    "a=rtpmap:107 vnd.onvif.metadata/90000\n"
    "a=fmtp:107\n";

struct StreamCase {
  const char* medium;
  const char* codec;
  unsigned clock_rate;
  unsigned channels;
  const char* control;
  const char* config;  // null: none
};

// What kSdp must yield, in its order and without the RTP/SAVP section. Codec names come out in
// upper case whatever the description wrote, and the channel count is 1 unless the rtpmap has a
// third part, as in mpeg4-generic/16000/2. A section without a=control has an empty control path,
// not a null one.
const StreamCase kStreams[] = {
    {"video", "H264", 90000, 1, "trackID=1", nullptr},
    {"audio", "PCMU", 8000, 1, "trackID=2", nullptr},
    {"audio", "MPEG4-GENERIC", 16000, 2, "rtsp://192.0.2.7/live/trackID=3", "1408"},
    {"application", "VND.ONVIF.METADATA", 90000, 1, "", nullptr},
};

// The subsessions in session order, as the type the transport works with. The pointers own nothing
// and are meant for use while the session is open.
std::vector<TransportMediaSubsession*> Streams(const MediaSession& session) {
  std::vector<TransportMediaSubsession*> streams;
  MediaSubsessionIterator iterator(session);
  while (MediaSubsession* subsession = iterator.next()) {
    streams.push_back(dynamic_cast<TransportMediaSubsession*>(subsession));
  }
  return streams;
}

// A PCMU packet: one unit per packet, so each timestamp comes out as it went in.
std::vector<std::uint8_t> Pcmu(std::uint16_t sequence, std::uint32_t timestamp) {
  // 160 samples of one byte each at 8000 Hz are 20 ms of sound, the distance between the
  // timestamps 1000 and 1160 in kNpt.
  return RtpBytes({sequence, timestamp, true, std::vector<std::uint8_t>(160, 0xFF)});
}

// Stands in for the receive path: borrows a buffer from the source, fills it with one whole packet
// and hands it back. The stream must have been initiated, as its rtpSource() is null until then.
// The tests run the due tasks afterwards, before they look for the unit. A failed ASSERT_TRUE
// leaves this function, not the test that called it.
void Inject(TransportMediaSubsession& stream, const std::vector<std::uint8_t>& packet) {
  transport::TransportBufferedPacket* buffer = stream.rtpSource()->GetFreePacket(stream.rtpChannel());
  buffer->reset();
  ASSERT_TRUE(buffer->appendData(packet.data(), static_cast<std::uint32_t>(packet.size())));
  stream.rtpSource()->TakeFilledPacket(buffer);
}

class MediaSessionTest : public ClientTest {
 protected:
  SessionPtr MakeSession(const char* sdp = kSdp) {
    // Medium::close is the deleter. unique_ptr does not call it for null, so a description that
    // makes no session can be returned the same way.
    return {TransportMediaSession::createNew(*media_.env, transport_, sdp), Medium::close};
  }
};

TEST_F(MediaSessionTest, MakesOneSubsessionPerUsableMediaSection) {
  SessionPtr session = MakeSession();
  ASSERT_NE(session, nullptr);
  EXPECT_STREQ(session->controlPath(), "*");
  const std::vector<TransportMediaSubsession*> streams = Streams(*session);
  // An assertion rather than an expectation, since the loop indexes kStreams by stream.
  ASSERT_EQ(streams.size(), std::size(kStreams));
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const StreamCase& want = kStreams[i];
    SCOPED_TRACE(want.codec);
    EXPECT_STREQ(streams[i]->mediumName(), want.medium);
    EXPECT_STREQ(streams[i]->codecName(), want.codec);
    EXPECT_EQ(streams[i]->rtpTimestampFrequency(), want.clock_rate);
    EXPECT_EQ(streams[i]->numChannels(), want.channels);
    EXPECT_STREQ(streams[i]->controlPath(), want.control);
    if (want.config == nullptr) {
      EXPECT_EQ(streams[i]->fmtp_config(), nullptr);
    } else {
      EXPECT_STREQ(streams[i]->fmtp_config(), want.config);
    }
    EXPECT_EQ(streams[i]->sessionIndex(), i);
    // Interleaved channels go in pairs by index until a SETUP reply changes them: stream 2 has 4
    // for RTP and 5 for RTCP.
    EXPECT_EQ(streams[i]->rtpChannel(), 2 * i);
    EXPECT_EQ(streams[i]->rtcpChannel(), 2 * i + 1);
    EXPECT_EQ(&streams[i]->parentSession(), session.get());
  }
  // The lookup ignores the case of the name, which the description writes in lower case, and the
  // value keeps the equals signs at the end of its Base64 parts.
  EXPECT_STREQ(streams[0]->attrVal_str("Sprop-Parameter-Sets"), "Z0IAH5WoFAFuQA==,aM48gA==");
  // An absent attribute reads as an empty string, whereas an absent config is a null pointer.
  EXPECT_STREQ(streams[0]->attrVal_str("absent"), "");
  EXPECT_STREQ(streams[2]->attrVal_str("mode"), "AAC-hbr");

  MediaSubsessionIterator iterator(*session);
  // Steps past the last subsession, so that the next call shows the end and reset() has something
  // to undo.
  for (std::size_t i = 0; i < streams.size(); ++i) iterator.next();
  EXPECT_EQ(iterator.next(), nullptr);
  iterator.reset();
  EXPECT_EQ(iterator.next(), streams[0]);
}

TEST_F(MediaSessionTest, ReadsWhatCanBeReadOfASessionDescription) {
  // Text that is no description, a null description and a null transport each give no session. A
  // description that can be read but has no usable section still gives one, with no subsessions in
  // it.
  EXPECT_EQ(MakeSession("<html>not found</html>"), nullptr);
  EXPECT_EQ(MakeSession(nullptr), nullptr);
  EXPECT_EQ(TransportMediaSession::createNew(*media_.env, nullptr, kSdp), nullptr);
  const SessionPtr empty = MakeSession("v=0\r\ns=No media\r\nm=video 0 RTP/SAVP 96\r\n");
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->hasSubsessions());
}

TEST_F(MediaSessionTest, InitiatesSourcesThatSendReportsOnTheRtcpChannel) {
  SessionPtr session = MakeSession();
  TransportMediaSubsession& audio = *Streams(*session)[1];
  EXPECT_EQ(audio.readSource(), nullptr);
  ASSERT_TRUE(audio.initiate(-1));
  ASSERT_NE(audio.readSource(), nullptr);
  ASSERT_NE(audio.rtpSource(), nullptr);
  ASSERT_NE(audio.rtcpInstance(), nullptr);
  EXPECT_EQ(audio.udpSocketPair(), nullptr);
  EXPECT_TRUE(audio.initiate(-1)) << "a second initiate keeps what the first made";

  // Stream 1 starts out with channels 2 and 3. They change after initiate, so a report seen on 7
  // shows that the RTCP channel set last is the one used.
  audio.SetInterleavedChannels(6, 7);  // as a SETUP reply may
  UnitReader reader(*audio.readSource());
  Inject(audio, Pcmu(1, 8000));
  RunDueTasks();
  ASSERT_EQ(reader.units().size(), 1u);
  ASSERT_FALSE(transport_->interleaved.empty());
  EXPECT_EQ(transport_->interleaved[0].channel, 7);
  // A receiver report has at least eight bytes, the header and the sender's SSRC, and its second
  // byte is the packet type.
  ASSERT_GE(transport_->interleaved[0].bytes.size(), 8u);
  EXPECT_EQ(transport_->interleaved[0].bytes[1], 201) << "a receiver report";
}

TEST_F(MediaSessionTest, DoesNotInitiateAStreamNoDepacketiserReads) {
  // The section has no rtpmap, so the codec name comes from the static payload type. The
  // subsession is made all the same; it is initiate that fails, and it must leave both sources
  // null.
  SessionPtr session = MakeSession("v=0\r\ns=x\r\nm=video 0 RTP/AVP 34\r\n");  // H263
  ASSERT_TRUE(session->hasSubsessions());
  TransportMediaSubsession& video = *Streams(*session)[0];
  EXPECT_STREQ(video.codecName(), "H263");
  EXPECT_FALSE(video.initiate(-1));
  EXPECT_EQ(video.rtpSource(), nullptr);
  EXPECT_EQ(video.readSource(), nullptr);
}

TEST_F(MediaSessionTest, AClosedSessionLeavesTheTransportSubsessionsThatDeliverNothing) {
  SessionPtr session = MakeSession();
  TransportMediaSubsession& video = *Streams(*session)[0];
  ASSERT_TRUE(video.initiate(-1));
  ASSERT_TRUE(video.Register());
  ASSERT_EQ(transport_->registered.size(), 1u);
  EXPECT_EQ(transport_->registered[0].get(), &video);

  // The transport still shares ownership of the subsession, so it outlives its session. Closing
  // must therefore leave it empty: its sources and its RTCP instance are gone, and a later
  // Register or initiate is refused instead of reviving it.
  session.reset();
  const std::shared_ptr<TransportMediaSubsession> held = transport_->registered[0];
  EXPECT_EQ(held->rtpSource(), nullptr);
  EXPECT_EQ(held->rtcpInstance(), nullptr);
  EXPECT_EQ(held->readSource(), nullptr);
  EXPECT_FALSE(held->Register());
  EXPECT_FALSE(held->initiate(-1));
}

// One PLAY reply and the units after it. The expected time is range_start, plus the ticks from
// rtptime to the last unit divided by 8000, plus later_seconds.
struct NptCase {
  const char* name;
  double range_start;
  std::uint32_t rtptime;
  std::vector<std::uint32_t> timestamps;  // of the units received, in order
  double later_seconds;                   // the presentation time asked about, after the last unit's
  double npt;
};

// The first case is 10 + (9000 - 1000) / 8000 = 11. The second is 160 / 8000 = 0.02 for the last
// unit and 0.5 s after it. In the third the timestamps pass 2^32, yet the last unit is 8000 ticks
// on, so 5 + 1 = 6. The fourth unit set lies 8000 ticks before rtptime, and the time is -1 rather
// than being cut off at 0.
const NptCase kNpt[] = {
    {"one second in", 10.0, 1000, {9000}, 0, 11.0},
    {"between units", 0.0, 1000, {1000, 1160}, 0.5, 0.52},
    {"across the timestamp wrap", 5.0, 0xFFFFF000u, {0xFFFFF000u, 0xFFFFF000u + 4000, 0xFFFFF000u + 8000}, 0, 6.0},
    {"units from before the PLAY reply", 0.0, 8000, {0}, 0, -1.0},
    // 2^31 ticks and more from the rtptime: followed from unit to unit, not taken as a step back.
    {"days on end", 0.0, 0, {0, 1u << 30, 2u << 30, 3u << 30}, 0, 3.0 * (1u << 30) / 8000},
};

TEST_F(MediaSessionTest, NormalPlayTimeRunsFromTheRtpInfoOfThePlayReply) {
  for (const NptCase& test : kNpt) {
    SCOPED_TRACE(test.name);
    // A new session for each case, so neither play info nor timestamps carry over from the one
    // before.
    SessionPtr session = MakeSession();
    TransportMediaSubsession& audio = *Streams(*session)[1];
    ASSERT_TRUE(audio.initiate(-1));
    UnitReader reader(*audio.readSource());
    const timeval now{1'700'000'000, 0};
    // Zero is the answer as long as no play time can be told: the PLAY reply's values and a
    // received unit are both needed.
    EXPECT_EQ(audio.getNormalPlayTime(now), 0.0) << "before the PLAY reply";
    audio.SetPlayInfo(test.range_start, test.rtptime);
    EXPECT_EQ(audio.getNormalPlayTime(now), 0.0) << "before the first unit";

    for (std::size_t i = 0; i < test.timestamps.size(); ++i) {
      // Sequence numbers run on without a gap even where the timestamps jump by 2^30 ticks, so no
      // packet looks lost or late.
      Inject(audio, Pcmu(static_cast<std::uint16_t>(i + 1), test.timestamps[i]));
      RunDueTasks();
      ASSERT_EQ(reader.units().size(), i + 1);
      audio.getNormalPlayTime(reader.units().back().presentation_time);  // as the driver asks with each unit
    }
    timeval asked = reader.units().back().presentation_time;
    // The time asked about may lie after the last unit. Microseconds carry into seconds: 700,000
    // plus 500,000 gives one second more and 200,000 left.
    const auto extra_us = static_cast<long>(test.later_seconds * 1e6);
    asked.tv_sec += (asked.tv_usec + extra_us) / 1'000'000;
    asked.tv_usec = (asked.tv_usec + extra_us) % 1'000'000;
    EXPECT_NEAR(audio.getNormalPlayTime(asked), test.npt, 1e-6);
  }
}

TEST_F(MediaSessionTest, AStreamThatRtpInfoDoesNotNameHasNoPlayTime) {
  SessionPtr session = MakeSession();
  TransportMediaSubsession& audio = *Streams(*session)[1];
  ASSERT_TRUE(audio.initiate(-1));
  UnitReader reader(*audio.readSource());
  // The range start is known but rtptime is not. Without it a timestamp cannot be placed in the
  // range, so the answer stays 0 and does not become 3.
  audio.SetPlayInfo(3.0, std::nullopt);
  Inject(audio, Pcmu(1, 8000));
  RunDueTasks();
  ASSERT_EQ(reader.units().size(), 1u);
  EXPECT_EQ(audio.getNormalPlayTime(reader.units()[0].presentation_time), 0.0);
}

// The PLAY reply's RTP-Info reaches each stream by its control URL, or by its relative control when the
// camera names another host.
TEST_F(MediaSessionTest, PlayReplyGivesEachStreamItsRtpInfo) {
  // Connected before the first command, so the DESCRIBE goes out at once and Answer has a request
  // to reply to.
  Connect();
  client_->sendDescribeCommand(RecordReply);
  transport_->Answer("200 OK", "Content-Base: rtsp://192.0.2.7:554/live/\r\n", kSdp);
  SessionPtr session = MakeSession();
  const std::vector<TransportMediaSubsession*> streams = Streams(*session);
  for (TransportMediaSubsession* stream : {streams[0], streams[1]}) ASSERT_TRUE(stream->initiate(-1));
  std::vector<std::unique_ptr<UnitReader>> readers;
  for (TransportMediaSubsession* stream : {streams[0], streams[1]}) {
    readers.push_back(std::make_unique<UnitReader>(*stream->readSource()));
  }
  client_->sendPlayCommand(*session, RecordReply, 0, -1, 1.0f, 1.0f, true);
  // The entries stand in the reverse of the session's order, and the one for trackID=2 names a
  // host the client never used. Matching by position would give the audio stream 90000 and a play
  // time of 20 + (16000 - 90000) / 8000 = 10.75.
  transport_->Answer("200 OK",
                     "Range: npt=20.000-\r\n"
                     "RTP-Info: url=rtsp://10.1.1.1/live/trackID=2;seq=1;rtptime=8000,"
                     "url=rtsp://192.0.2.7:554/live/trackID=1;seq=1;rtptime=90000\r\n");
  Inject(*streams[1], Pcmu(1, 16000));
  RunDueTasks();
  ASSERT_EQ(readers[1]->units().size(), 1u);
  // The right entry gives 20 + (16000 - 8000) / 8000 = 21.
  EXPECT_NEAR(streams[1]->getNormalPlayTime(readers[1]->units()[0].presentation_time), 21.0, 1e-6);
}

// RTP over UDP through loopback sockets: SETUP offers the pair's ports, the reply names the camera, and
// the camera's packets reach the subsession's reader once it is registered.
class UdpSessionTest : public ::testing::Test, public ClientRig {
 protected:
  UdpSessionTest() : ClientRig(false) {
    transport_->uri.host = "127.0.0.1";
    // ClientRig has already made a client while the URI named the other host. It is replaced so
    // that the client is created with the loopback address in place.
    Medium::close(client_);
    client_ = transport::TransportRTSPClient::createNew(*media_.env, transport_, 0, "");
    camera_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one and getsockname tells which. Tests
    // running side by side do not collide.
    EXPECT_EQ(bind(camera_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    getsockname(camera_, reinterpret_cast<sockaddr*>(&local), &length);
    camera_port_ = ntohs(local.sin_port);
  }
  ~UdpSessionTest() override { close(camera_); }

  // Sends from the camera's bound socket, so the packet's source port is the camera_port_ that the
  // SETUP reply announces.
  void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    sendto(camera_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }

  // Runs the scheduler on real sockets until done() holds. It gives up after 200 passes of at most
  // 10 ms waiting each, about two seconds. These waits take real time although the rig's clock
  // stands still.
  bool PumpUntil(const std::function<bool()>& done) {
    corvane::SelectSets sets;
    // The first pass clears the sets over their whole capacity; later ones need to clear only up
    // to the highest descriptor of the pass before.
    int highest = corvane::SelectSetCapacity() - 1;
    for (int pass = 0; pass < 200 && !done(); ++pass) {
      sets.Clear(highest);
      highest = media_.scheduler->fdset(sets.read(), sets.write(), sets.except());
      // Made anew in each pass, because select may change the timeout on Linux. It also overwrites
      // the sets, which is how perform learns what is ready.
      timeval wait{0, 10'000};
      select(highest + 1, sets.read(), sets.write(), sets.except(), &wait);
      media_.scheduler->perform(sets.read(), sets.write(), sets.except());
    }
    return done();
  }

  int camera_ = -1;
  std::uint16_t camera_port_ = 0;
};

TEST_F(UdpSessionTest, SetsUpOverUdpAndReceivesFromTheCamera) {
  Connect();
  SessionPtr session{TransportMediaSession::createNew(*media_.env, transport_, kSdp), Medium::close};
  const std::vector<TransportMediaSubsession*> streams = Streams(*session);
  TransportMediaSubsession& audio = *streams[1];
  ASSERT_TRUE(audio.initiate(-1));
  const transport::UdpSocketPair* pair = audio.udpSocketPair();
  ASSERT_NE(pair, nullptr);
  // RTP takes the even port of a pair by convention, with RTCP on the odd one above it.
  EXPECT_EQ(pair->rtpPort() % 2, 0);

  client_->sendSetupCommand(audio, RecordReply, false, false, false, true);
  const std::string ports = std::to_string(pair->rtpPort()) + "-" + std::to_string(pair->rtcpPort());
  const RtspMessage setup = transport_->Last();
  ASSERT_NE(setup.headers.Find("Transport"), nullptr);
  EXPECT_EQ(*setup.headers.Find("Transport"), "RTP/AVP;unicast;client_port=" + ports);
  // The reply names the test's own socket as the server's RTP port, so the packet sent below comes
  // from the address the client was told.
  transport_->Answer("200 OK", "Session: 42\r\nTransport: RTP/AVP;unicast;client_port=" + ports +
                                   ";server_port=" + std::to_string(camera_port_) + "-" +
                                   std::to_string(camera_port_ + 1) + ";source=127.0.0.1\r\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].result, 0);

  // The fake transport merely records the registration, so the packet has to arrive through the
  // pair's own socket.
  ASSERT_TRUE(audio.Register());
  UnitReader reader(*audio.readSource());
  SendTo(pair->rtpPort(), Pcmu(1, 8000));
  EXPECT_TRUE(PumpUntil([&] { return !reader.units().empty(); }));
}

// The session driver sets up a stream it has no reader for without initiating it; SETUP still offers ports.
TEST_F(UdpSessionTest, SetsUpAStreamThatWasNotInitiated) {
  Connect();
  SessionPtr session{TransportMediaSession::createNew(*media_.env, transport_, kSdp), Medium::close};
  TransportMediaSubsession& video = *Streams(*session)[0];
  client_->sendSetupCommand(video, RecordReply, false, false, false, true);
  // The pair is there after SETUP although initiate never ran, while the RTP source is still null
  // at the end.
  ASSERT_NE(video.udpSocketPair(), nullptr);
  const RtspMessage setup = transport_->Last();
  const std::string* transport = setup.headers.Find("Transport");
  ASSERT_NE(transport, nullptr);
  EXPECT_EQ(*transport, "RTP/AVP;unicast;client_port=" + std::to_string(video.udpSocketPair()->rtpPort()) + "-" +
                            std::to_string(video.udpSocketPair()->rtcpPort()));
  EXPECT_EQ(video.rtpSource(), nullptr);
}

TEST_F(UdpSessionTest, ASetupReplyNamingAnUnusableSourceFails) {
  Connect();
  SessionPtr session{TransportMediaSession::createNew(*media_.env, transport_, kSdp), Medium::close};
  TransportMediaSubsession& audio = *Streams(*session)[1];
  ASSERT_TRUE(audio.initiate(-1));
  client_->sendSetupCommand(audio, RecordReply, false, false, false, true);
  // The source is a host name, not a numeric address. The status is 200, yet the handler gets a
  // negative result, which sets a failure found by the client apart from a status such as 401, and
  // a text that names the source.
  transport_->Answer("200 OK",
                     "Session: 42\r\nTransport: RTP/AVP;unicast;server_port=7000-7001;source=camera.local\r\n");
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_LT(calls()[0].result, 0);
  EXPECT_NE(calls()[0].text.find("camera.local"), std::string::npos);
}

// A session's UDP sockets take their receive buffer's floor from the transport's "RBuffSize", as its RTSP
// connection does (a key frame that outgrows the burst the pair asks for by itself still fits).
TEST(UdpReceiveBuffer, RBuffSizeIsTheFloorOfEachStreamsBuffer) {
  // Half as much again as the pair asks for by itself, so a buffer of this size can only come from
  // the option.
  constexpr std::size_t kAsked = 3 * transport::UdpSocketPair::kBurstReceiveBufferBytes / 2;
  // What the system grants a socket of ours that asks for that much (the pair asks the same way).
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int wanted = static_cast<int>(kAsked);
  // The result is not checked, because getsockopt shows what was granted. If that is too little,
  // the test is skipped, as the pair could get no more.
  setsockopt(probe, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
  int granted = 0;
  socklen_t length = sizeof granted;
  getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &granted, &length);
  close(probe);
  if (static_cast<std::size_t>(granted / 2) < kAsked) GTEST_SKIP() << "the system grants only " << granted / 2;

  MediaEnvironment media;
  transport::ContentStreamUri uri;
  uri.host = "127.0.0.1";
  // The fake transport passes no options on, so this test needs a real one. It is never opened;
  // initiate alone makes the sockets.
  const auto transport = std::make_shared<transport::GroupsockTransport>(
      *media.env, uri, Authenticator(),
      std::make_shared<transport::Options>("IP=V4,Protocol=tcp,RBuffSize=" + std::to_string(kAsked)), nullptr, nullptr);
  SessionPtr session{TransportMediaSession::createNew(*media.env, transport, kSdp), Medium::close};
  TransportMediaSubsession& audio = *Streams(*session)[1];
  ASSERT_TRUE(audio.initiate(-1));
  ASSERT_NE(audio.udpSocketPair(), nullptr);
  // Linux reports twice what it grants.
  EXPECT_GE(static_cast<std::size_t>(audio.udpSocketPair()->receiveBufferBytes() / 2), kAsked);
}

}  // namespace
}  // namespace media::test
