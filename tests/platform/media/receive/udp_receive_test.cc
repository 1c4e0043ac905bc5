// RTP over UDP through real loopback sockets: a camera's sockets on 127.0.0.1 send to a socket pair, whose
// scheduler is pumped the way the session driver pumps it. The manual clock holds the reorder window and the
// report timer still, so only the test moves them.
#include "platform/media/session/udp_socket_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/media/payload/payload_test_util.h"
#include "platform/media/receive/receive_test_util.h"
#include "platform/media/rtp/rtcp_packet.h"
#include "platform/select/select_sets.h"

namespace media::test {
namespace {

using transport::TransportRTCPInstance;
using transport::TransportRTPSource;
using transport::UdpSocketPair;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;
// This is in Unix seconds, while the two constants above are nanoseconds; multiply it by kSecond
// before giving it to the clock.
constexpr std::int64_t kWallStart = 1'700'000'000;
// With 10 ms each, 200 passes spend about two seconds in select at most, so a datagram that never
// comes fails an assertion and does not hang the test.
constexpr int kMaxPumpPasses = 200;  // each waits at most 10 ms for a socket
const PayloadFormat kH264{"video", "H264", 90000, 1, "packetization-mode=1"};

// A UDP socket of the camera's, bound to a loopback address.
class CameraSocket {
 public:
  explicit CameraSocket(const char* address = "127.0.0.1") : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    // A failed bind is only recorded, so a test can ask bound() and skip on a machine without that
    // loopback address.
    bound_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    // The port was left at zero, which lets the kernel choose a free one; getsockname reads the
    // choice back.
    socklen_t length = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~CameraSocket() { close(fd_); }

  bool bound() const { return bound_; }
  std::uint16_t port() const { return port_; }

  void SendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ASSERT_EQ(sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }

  // The datagrams that have arrived, without waiting.
  std::vector<std::vector<std::uint8_t>> Received() const {
    std::vector<std::vector<std::uint8_t>> datagrams;
    // No UDP payload reaches 65536 bytes, so recv cannot cut a datagram short.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
      const ssize_t length = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
      // An empty queue shows up as -1 because of MSG_DONTWAIT. A length of 0 is a real, empty
      // datagram and is kept.
      if (length < 0) return datagrams;
      datagrams.emplace_back(buffer.begin(), buffer.begin() + length);
    }
  }

 private:
  int fd_;
  bool bound_ = false;
  std::uint16_t port_ = 0;
};

// One receive chain: pair_ reads the sockets for source_ and rtcp_, source_ delivers through
// output_, and reader_ collects the units. Members are destroyed in reverse order, so each user
// goes before what it refers to.
class UdpReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(pair_, nullptr);
    // The pair is told the port of camera_rtcp_ only. Packets from camera_rtp_ come from a port it
    // was never given, so the tests rely on senders being matched by address and not by port.
    ASSERT_TRUE(pair_->SetCamera("127.0.0.1", camera_rtcp_.port()));
    pair_->Start(source_, rtcp_);
  }

  // Timestamps follow the sequence number at 3000 ticks, 1/30 s at 90 kHz: sequence 2 carries
  // 6000. With the marker set by default, each packet ends an access unit of its own.
  void SendRtp(const CameraSocket& from, std::uint16_t sequence, const char* payload, bool marker = true) {
    from.SendTo(pair_->rtpPort(), RtpBytes({sequence, sequence * 3000u, marker, Hex(payload)}));
  }

  // One pass of the owner's select loop.
  void Pump() {
    // The sets still hold the previous pass's bits, so they are cleared up to the previous highest
    // descriptor before fdset fills them again.
    sets_.Clear(highest_);
    highest_ = media_.scheduler->fdset(sets_.read(), sets_.write(), sets_.except());
    // Linux select writes the time left into this value, so it is made anew for each pass.
    timeval wait{0, 10'000};
    select(highest_ + 1, sets_.read(), sets_.write(), sets_.except(), &wait);
    // This runs even if select timed out, since tasks that have come due, such as a reorder
    // deadline, need no ready socket.
    media_.scheduler->perform(sets_.read(), sets_.write(), sets_.except());
  }
  // The condition is tested before each pass and once more at the end, so it may be called again
  // after it has been true and must tolerate that.
  bool PumpUntil(const std::function<bool()>& done) {
    for (int pass = 0; pass < kMaxPumpPasses && !done(); ++pass) Pump();
    return done();
  }
  bool PumpUntilUnits(std::size_t count) {
    return PumpUntil([&] { return reader_.units().size() >= count; });
  }
  std::vector<std::string> UnitTexts() const {
    std::vector<std::string> texts;
    for (const ReceivedUnit& unit : reader_.units()) texts.push_back(ToHex(unit.data));
    return texts;
  }

  corvane::clock::ManualClock clock_{1000 * kSecond, kWallStart* kSecond};
  MediaEnvironment media_;
  corvane::SelectSets sets_;
  // Starts at the last descriptor a set can hold, so that the first Pump clears the whole sets.
  int highest_ = corvane::SelectSetCapacity() - 1;
  FramedSource output_{*media_.scheduler};
  TransportRTPSource source_{*media_.env, kH264, output_, 8};
  // Declared before the pair, which sends its reports and must go first.
  TransportRTCPInstance rtcp_{*media_.env, source_, [this](const std::uint8_t* bytes, std::uint32_t length) {
                                // pair_ is looked up when a report is sent, not when the lambda is
                                // made. It is constructed after rtcp_, so no report may go out
                                // during construction.
                                pair_->SendRtcp(bytes, length);
                              }};
  std::unique_ptr<UdpSocketPair> pair_ = UdpSocketPair::Open(*media_.env, AF_INET, 50000);
  UnitReader reader_{output_};
  CameraSocket camera_rtp_;
  CameraSocket camera_rtcp_;
};

TEST(UdpSocketPair, PortsAreAnEvenOddPairOfTheirOwn) {
  MediaEnvironment media;
  std::vector<std::unique_ptr<UdpSocketPair>> pairs;
  std::set<std::uint16_t> ports;
  // All 16 pairs stay open in the vector; if each were closed before the next, the kernel could
  // hand out the same ports again and the final count would prove nothing.
  for (int i = 0; i < 16; ++i) {
    pairs.push_back(UdpSocketPair::Open(*media.env, AF_INET, 0));
    ASSERT_NE(pairs.back(), nullptr);
    EXPECT_EQ(pairs.back()->rtpPort() % 2, 0);
    EXPECT_EQ(pairs.back()->rtcpPort(), pairs.back()->rtpPort() + 1);
    ports.insert(pairs.back()->rtpPort());
  }
  EXPECT_EQ(ports.size(), pairs.size());
}

TEST(UdpSocketPair, CameraAddressMustSuitTheSockets) {
  MediaEnvironment media;
  const auto v4 = UdpSocketPair::Open(*media.env, AF_INET, 0);
  const auto v6 = UdpSocketPair::Open(*media.env, AF_INET6, 0);
  ASSERT_NE(v4, nullptr);
  ASSERT_NE(v6, nullptr);
  EXPECT_TRUE(v4->SetCamera("192.0.2.7", 5001));
  // An IPv4-mapped address has an IPv4 form that an IPv4 socket can send to; 2001:db8::7 below has
  // none.
  EXPECT_TRUE(v4->SetCamera("::ffff:192.0.2.7", 5001));
  EXPECT_FALSE(v4->SetCamera("2001:db8::7", 5001));
  EXPECT_FALSE(v4->SetCamera("camera.example", 5001)) << "no name is looked up";
  EXPECT_FALSE(v4->SetCamera("", 5001));
  EXPECT_TRUE(v6->SetCamera("2001:db8::7", 5001));
  EXPECT_TRUE(v6->SetCamera("192.0.2.7", 5001));
  EXPECT_EQ(UdpSocketPair::Open(*media.env, AF_UNIX, 0), nullptr);
}

TEST_F(UdpReceiveTest, PacketsSentOutOfOrderArriveInOrder) {
  SendRtp(camera_rtp_, 1, "41 01");
  SendRtp(camera_rtp_, 3, "41 03");
  SendRtp(camera_rtp_, 2, "41 02");
  SendRtp(camera_rtp_, 5, "41 05");
  SendRtp(camera_rtp_, 4, "41 04");
  ASSERT_TRUE(PumpUntilUnits(5));
  EXPECT_EQ(UnitTexts(), (std::vector<std::string>{"41 01", "41 02", "41 03", "41 04", "41 05"}));
  // Equality also shows that kAfterLoss is absent: every gap was filled while the clock stood
  // still, so no deadline could pass.
  for (const ReceivedUnit& unit : reader_.units()) EXPECT_EQ(unit.flags, ext::kEndOfAccessUnit);
}

TEST_F(UdpReceiveTest, DatagramsFromAnotherAddressAreIgnored) {
  const CameraSocket intruder("127.0.0.2");
  if (!intruder.bound()) GTEST_SKIP() << "127.0.0.2 cannot be bound here";
  SendRtp(camera_rtp_, 1, "41 01");
  // The sequence number is the one the camera uses next. If this packet were taken, "41 ee" would
  // stand in the place of "41 02".
  SendRtp(intruder, 2, "41 ee");
  intruder.SendTo(pair_->rtcpPort(), SenderReportBytes(kSsrc, NtpOfUnixSeconds(kWallStart - 500), 0));
  ASSERT_TRUE(PumpUntilUnits(1));
  // The extra pass gives the other sender's datagrams a chance to be read before the camera goes
  // on.
  Pump();
  SendRtp(camera_rtp_, 2, "41 02");
  SendRtp(camera_rtp_, 3, "41 03");
  ASSERT_TRUE(PumpUntilUnits(3));
  Pump();
  EXPECT_EQ(UnitTexts(), (std::vector<std::string>{"41 01", "41 02", "41 03"}));
  EXPECT_FALSE(source_.hasBeenSynchronizedUsingRTCP()) << "the intruder's sender report was read";
}

TEST_F(UdpReceiveTest, NothingIsTakenBeforeTheCameraIsKnown) {
  MediaEnvironment media;
  FramedSource output(*media.scheduler);
  TransportRTPSource source(*media.env, kH264, output, 8);
  TransportRTCPInstance rtcp(*media.env, source, nullptr);
  const auto pair = UdpSocketPair::Open(*media.env, AF_INET, 0);
  ASSERT_NE(pair, nullptr);
  // SetCamera is left out on purpose of the test: the pair reads its sockets but has no address to
  // accept.
  pair->Start(source, rtcp);
  UnitReader reader(output);
  camera_rtp_.SendTo(pair->rtpPort(), RtpBytes({1, 0, true, Hex("41 01")}));
  corvane::SelectSets sets;
  sets.Clear(corvane::SelectSetCapacity() - 1);
  const int highest = media.scheduler->fdset(sets.read(), sets.write(), sets.except());
  timeval wait{1, 0};
  ASSERT_GT(select(highest + 1, sets.read(), sets.write(), sets.except(), &wait), 0);
  media.scheduler->perform(sets.read(), sets.write(), sets.except());
  // Runs whatever was queued as a task, so that an empty reader means the packet was dropped and
  // is not merely pending.
  media.RunDueTasks();
  EXPECT_TRUE(reader.units().empty());

  // The datagram was read and dropped, not left to make select return at once forever.
  sets.Clear(highest);
  media.scheduler->fdset(sets.read(), sets.write(), sets.except());
  timeval none{0, 0};
  // The zero timeout makes this a poll: a result of 0 shows that no unread datagram is left.
  EXPECT_EQ(select(highest + 1, sets.read(), sets.write(), sets.except(), &none), 0);
}

TEST_F(UdpReceiveTest, ReorderDeadlineReleasesAHeldPacketThroughTheScheduler) {
  SendRtp(camera_rtp_, 1, "41 01");
  SendRtp(camera_rtp_, 3, "41 03");
  ASSERT_TRUE(PumpUntilUnits(1));
  // Packet 3 may not have been read when the first unit came out; this pass lets it reach the
  // reorder queue before the count is checked.
  Pump();
  ASSERT_EQ(reader_.units().size(), 1u) << "3 waits for 2";
  clock_.Advance(40 * kMs);
  ASSERT_TRUE(PumpUntilUnits(2)) << "nothing else arrives: the deadline's task must release 3";
  EXPECT_EQ(UnitTexts().back(), "41 03");
  // Sequence 2 never came, so the unit released after the gap carries the loss flag as well.
  EXPECT_EQ(reader_.units().back().flags, ext::kEndOfAccessUnit | ext::kAfterLoss);
}

TEST_F(UdpReceiveTest, SenderReportSynchronisesAndAReceiverReportGoesBack) {
  // Lying 500 seconds behind the local wall clock, the report's time cannot be confused with a
  // time taken from arrival.
  const std::uint64_t ntp = NtpOfUnixSeconds(kWallStart - 500);
  camera_rtcp_.SendTo(pair_->rtcpPort(), SenderReportBytes(kSsrc, ntp, 3000));
  std::vector<std::vector<std::uint8_t>> reports;
  const auto report_arrived = [&] {
    for (auto& datagram : camera_rtcp_.Received()) reports.push_back(std::move(datagram));
    return !reports.empty();
  };
  ASSERT_TRUE(PumpUntil(report_arrived)) << "the first report follows the first sender report";

  SendRtp(camera_rtp_, 2, "41 02");  // timestamp 6000: 1/30 s after the report's
  ASSERT_TRUE(PumpUntilUnits(1));
  EXPECT_TRUE(source_.hasBeenSynchronizedUsingRTCP());
  const timeval time = reader_.units()[0].presentation_time;
  // The packet is 6000 - 3000 = 3000 ticks after the report, and 3000 / 90000 s is 33'333 whole
  // microseconds.
  EXPECT_EQ(std::int64_t{time.tv_sec} * 1'000'000 + time.tv_usec, (kWallStart - 500) * 1'000'000 + 33'333);

  clock_.Advance(TransportRTCPInstance::kReportIntervalUs * 1000);
  // report_arrived must be called on each pass because it also drains the socket; once the first
  // report is stored it returns true at once, and the size decides.
  ASSERT_TRUE(PumpUntil([&] { return report_arrived() && reports.size() >= 2; }));
  // The first report left before any RTP packet was sent, so the second is the one that can
  // describe sequence 2.
  const RtcpCompound compound = ParseRtcpCompound(reports[1]);
  EXPECT_FALSE(compound.malformed);
  ASSERT_EQ(compound.receiver_reports.size(), 1u);
  ASSERT_EQ(compound.receiver_reports[0].blocks.size(), 1u);
  EXPECT_EQ(compound.receiver_reports[0].blocks[0].ssrc, kSsrc);
  EXPECT_EQ(compound.receiver_reports[0].blocks[0].extended_highest_sequence, 2u);
  // The field holds the middle 32 bits of the 64-bit NTP time: the shift drops the low 16 and the
  // cast the high 16.
  EXPECT_EQ(compound.receiver_reports[0].blocks[0].last_sr, static_cast<std::uint32_t>(ntp >> 16));
  ASSERT_EQ(compound.descriptions.size(), 1u);
  EXPECT_EQ(compound.descriptions[0].items.at(0).type, kSdesCname);
}

// A key frame of 400 packets of 1400 bytes, sent at once: the receive buffer must hold the burst, and the
// per-pass bound on reads must only spread it over passes.
TEST_F(UdpReceiveTest, KeyFrameBurstIsNotLost) {
  constexpr int kPackets = 400;
  constexpr std::size_t kFragmentBytes = 1400 - 12 - 2;  // RTP header and FU-A headers
  RecordProperty("receive_buffer_bytes", pair_->receiveBufferBytes());
  // Linux doubles the size asked for with SO_RCVBUF and reports the doubled value, hence the
  // factor of 2.
  if (static_cast<std::size_t>(pair_->receiveBufferBytes()) < 2 * UdpSocketPair::kBurstReceiveBufferBytes) {
    GTEST_SKIP() << "the kernel granted only " << pair_->receiveBufferBytes() << " bytes (net.core.rmem_max)";
  }
  // The rebuilt NAL header joins the top bits of the FU indicator 0x7c (0x60) with type 5 from the
  // FU header. The fragments carry no such byte themselves.
  std::vector<std::uint8_t> expected = {0x65};
  for (int i = 0; i < kPackets; ++i) {
    // 0x80 marks the first fragment and 0x40 the last; the low bits hold type 5.
    const std::uint8_t header = i == 0 ? 0x85 : i == kPackets - 1 ? 0x45 : 0x05;
    std::vector<std::uint8_t> payload = {0x7c, header};
    // Only the bytes after the two headers get the fill value. It wraps after 255, but
    // neighbouring fragments always differ, so a swap or a loss shows.
    payload.resize(2 + kFragmentBytes, static_cast<std::uint8_t>(i));
    expected.insert(expected.end(), payload.begin() + 2, payload.end());
    camera_rtp_.SendTo(pair_->rtpPort(),
                       RtpBytes({static_cast<std::uint16_t>(100 + i), 90000, i == kPackets - 1, payload}));
  }
  ASSERT_TRUE(PumpUntilUnits(1));
  EXPECT_EQ(reader_.units()[0].data.size(), expected.size());
  // A plain comparison keeps a mismatch from printing both buffers of 1 + 400 * 1386 = 554'401
  // bytes.
  EXPECT_TRUE(reader_.units()[0].data == expected);
  EXPECT_EQ(reader_.units()[0].flags, ext::kEndOfAccessUnit);
}

}  // namespace
}  // namespace media::test
