// The RTP source and RTCP instance fed by hand, as a transport would feed them, under a manual clock.
#include "platform/media/session/rtp_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/media/payload/payload_test_util.h"
#include "platform/media/receive/receive_test_util.h"
#include "platform/media/rtp/rtcp_packet.h"

namespace media::test {
namespace {

using transport::TransportBufferedPacket;
using transport::TransportRTCPInstance;
using transport::TransportRTPSource;

// Clock steps in these tests are in nanoseconds, presentation times in microseconds.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;
constexpr std::int64_t kWallStart = 1'700'000'000;  // seconds since 1970
constexpr unsigned kWindow = 8;
// Has to equal the source's own hold time: the deadline test below checks one nanosecond before it
// and the exact moment.
constexpr std::int64_t kHoldNs = 40 * kMs;  // the reorder buffer's hold time

// At 90000 ticks a second, a timestamp step of 9000 is 100 ms.
const PayloadFormat kH264{"video", "H264", 90000, 1, "packetization-mode=1"};

// Widened before multiplying, since 1.7 billion seconds in microseconds needs more than 32 bits.
std::int64_t Microseconds(const timeval& time) { return std::int64_t{time.tv_sec} * 1'000'000 + time.tv_usec; }

class RtpSourceTest : public ::testing::Test {
 protected:
  // Takes the path of a transport: get a packet, reset it, fill it, hand it back. The reset
  // matters because appendData adds behind whatever the packet already holds. A failed ASSERT
  // leaves only this helper, so the packet would then not be handed over.
  void Receive(const RtpFields& fields) {
    const std::vector<std::uint8_t> bytes = RtpBytes(fields);
    TransportBufferedPacket* packet = source_.GetFreePacket(0);
    packet->reset();
    ASSERT_TRUE(packet->appendData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    source_.TakeFilledPacket(packet);
  }
  // The marker defaults to true, so a single call makes a complete one-packet picture.
  void Receive(std::uint16_t sequence, std::uint32_t timestamp, const char* payload, bool marker = true) {
    Receive(RtpFields{sequence, timestamp, marker, Hex(payload)});
  }
  // Runs the due tasks first, as units reach the reader from a scheduled task and not from within
  // Receive. The list holds everything since the start of the test, so the indexes keep counting
  // up.
  const std::vector<ReceivedUnit>& Units() {
    media_.RunDueTasks();
    return reader_.units();
  }
  // Moving the clock runs nothing by itself; timers that have become due fire in RunDueTasks.
  void Advance(std::int64_t ns) {
    clock_.Advance(ns);
    media_.RunDueTasks();
  }

  // No other member is handed this clock, yet their time follows it. It is declared first so that
  // it is in place before they are built and goes away after them.
  corvane::clock::ManualClock clock_{1000 * kSecond, kWallStart* kSecond};
  MediaEnvironment media_;
  FramedSource output_{*media_.scheduler};
  TransportRTPSource source_{*media_.env, kH264, output_, kWindow};
  // Comes after output_ because its constructor already places a request there.
  UnitReader reader_{output_};
};

// An append either fits whole or changes nothing: with 1 byte filled, a further kBufferSize bytes
// are refused and the fill position stays at 1.
TEST(TransportBufferedPacket, AppendsOnlyWhatFits) {
  struct Case {
    const char* name;
    std::uint32_t filled;
    std::uint32_t length;
    bool taken;
  };
  const Case cases[] = {
      {"empty packet, whole buffer", 0, TransportBufferedPacket::kBufferSize, true},
      {"one byte too many", 1, TransportBufferedPacket::kBufferSize, false},
      {"exactly the rest", 100, TransportBufferedPacket::kBufferSize - 100, true},
      {"nothing", 100, 0, true},
  };
  const std::vector<std::uint8_t> bytes(TransportBufferedPacket::kBufferSize, 0x5a);
  for (const Case& c : cases) {
    TransportBufferedPacket packet;
    // Also covers an append of zero bytes, which has to succeed on an empty packet.
    ASSERT_TRUE(packet.appendData(bytes.data(), c.filled)) << c.name;
    EXPECT_EQ(packet.appendData(bytes.data(), c.length), c.taken) << c.name;
    EXPECT_EQ(packet.fillPosition(), c.taken ? c.filled + c.length : c.filled) << c.name;
  }
}

// Packets as they arrive; after the last, the hold time runs out, so nothing waits any longer.
TEST_F(RtpSourceTest, UnitsOfPacketSequences) {
  // Hides the Packet of the payload helpers, which has no sequence number; the source needs one to
  // order packets and find gaps.
  struct Packet {
    std::uint16_t sequence;
    const char* payload;
    bool marker;
  };
  struct Expected {
    const char* data;
    std::uint32_t flags;
  };
  struct Case {
    const char* name;
    std::vector<Packet> packets;
    std::vector<Expected> units;
  };
  constexpr std::uint32_t kEnd = ext::kEndOfAccessUnit;
  constexpr std::uint32_t kLoss = ext::kAfterLoss;
  // In the FU-A payloads 7c is the indicator, and the next byte carries a start bit (0x80), an end
  // bit (0x40) and the NAL type. The original NAL header is put together from both: 0x7c & 0xe0 is
  // 0x60, and with type 5 from 0x85 it becomes 0x65, the first byte of the expected unit.
  const Case cases[] = {
      {"FU-A across three packets",
       {{1, "7c 85 aa bb", false}, {2, "7c 05 cc", false}, {3, "7c 45 dd", true}},
       {{"65 aa bb cc dd", kEnd}}},
      {"FU-A fragments reordered",
       {{1, "7c 85 aa", false}, {3, "7c 45 cc", true}, {2, "7c 05 bb", false}},
       {{"65 aa bb cc", kEnd}}},
      {"lost fragment drops the unit; the next is marked",
       {{1, "7c 85 aa", false}, {3, "7c 45 cc", true}, {4, "41 9a", true}},
       {{"41 9a", kEnd | kLoss}}},
      {"a picture of two NAL units",
       {{1, "67 42 00 1f", false}, {2, "68 ce", false}, {3, "65 88 84", true}},
       {{"67 42 00 1f", 0}, {"68 ce", 0}, {"65 88 84", kEnd}}},
      {"repeat is dropped",
       {{1, "41 01", true}, {1, "41 01", true}, {2, "41 02", true}},
       {{"41 01", kEnd}, {"41 02", kEnd}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own source and reader, because every one starts again at sequence 1 and
    // would otherwise look like repeats. They hide nothing of the fixture but its clock, which
    // they share.
    MediaEnvironment media;
    FramedSource output(*media.scheduler);
    TransportRTPSource source(*media.env, kH264, output, kWindow);
    UnitReader reader(output);
    for (const Packet& packet : c.packets) {
      // All packets carry timestamp 9000, so the marker alone tells where a picture ends.
      const std::vector<std::uint8_t> bytes = RtpBytes({packet.sequence, 9000, packet.marker, Hex(packet.payload)});
      TransportBufferedPacket* free = source.GetFreePacket(0);
      free->reset();
      free->appendData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
      source.TakeFilledPacket(free);
    }
    // The fixture's Advance would run the tasks of media_; here the local environment has to run
    // them.
    clock_.Advance(kHoldNs);
    media.RunDueTasks();
    // Stops before the loop below can index past the units received.
    ASSERT_EQ(reader.units().size(), c.units.size());
    for (std::size_t i = 0; i < c.units.size(); ++i) {
      EXPECT_EQ(ToHex(reader.units()[i].data), ToHex(Hex(c.units[i].data))) << i;
      EXPECT_EQ(reader.units()[i].flags, c.units[i].flags) << i;
    }
  }
}

TEST_F(RtpSourceTest, HeldPacketGoesOutAtItsDeadlineWithoutAnotherArrival) {
  Receive(1, 0, "41 01");
  Receive(3, 3000, "41 03");
  // Packet 3 is held back because 2 is missing; only packet 1 has come out.
  ASSERT_EQ(Units().size(), 1u);
  // At 39,999,999 ns the packet must still wait; the one nanosecond after it reaches the deadline.
  Advance(kHoldNs - 1);
  EXPECT_EQ(Units().size(), 1u);
  Advance(1);
  ASSERT_EQ(Units().size(), 2u);
  // Nothing arrived in between, so it was a timer that let the packet go.
  EXPECT_EQ(ToHex(Units()[1].data), "41 03");
  EXPECT_EQ(Units()[1].flags, ext::kEndOfAccessUnit | ext::kAfterLoss);
  // The gap is closed: what follows goes straight out.
  Receive(4, 6000, "41 04");
  ASSERT_EQ(Units().size(), 3u);
  EXPECT_EQ(Units()[2].flags, ext::kEndOfAccessUnit);
}

// A unit built from several packets takes the extension of its first packet, and that of a later
// fragment is not used.
TEST_F(RtpSourceTest, ExtensionOfTheOpeningPacketReachesTheUnit) {
  // The two leading bytes are the profile word, the next two the length in 32-bit words: 00 01 is
  // followed by 4 bytes, 00 02 below by 8.
  const std::vector<std::uint8_t> first_extension = Hex("ab ac 00 01 11 11 11 11");
  const std::vector<std::uint8_t> last_extension = Hex("ab ac 00 02 de ad be ef 01 02 03 04");
  Receive(RtpFields{1, 0, false, Hex("7c 85 aa"), first_extension});
  Receive(RtpFields{2, 0, true, Hex("7c 45 bb"), last_extension});
  Receive(RtpFields{3, 3000, true, Hex("41 01")});
  ASSERT_EQ(Units().size(), 2u);
  EXPECT_EQ(ToHex(Units()[0].data), "65 aa bb");
  EXPECT_EQ(ToHex(Units()[0].extension), ToHex(first_extension));
  EXPECT_EQ(Units()[0].extension_word, 0xabac);
  // Packet 3 has no extension, and nothing of the earlier ones may stick to its unit.
  EXPECT_TRUE(Units()[1].extension.empty());
}

TEST_F(RtpSourceTest, PresentationTimesRunFromArrivalUntilASenderReport) {
  std::uint32_t timestamp = 0;
  timeval mapped{};
  EXPECT_FALSE(source_.lastTimestampMapping(timestamp, mapped)) << "no unit yet";
  Receive(1, 90000, "41 01");
  ASSERT_EQ(Units().size(), 1u);
  // Without a sender report, the first unit takes the wall time at its arrival.
  EXPECT_EQ(Microseconds(Units()[0].presentation_time), kWallStart * 1'000'000);
  EXPECT_FALSE(source_.hasBeenSynchronizedUsingRTCP());

  // The camera's clock says that timestamp 90000 was 500 s earlier than its arrival here.
  source_.OnSenderReport(kSsrc, NtpOfUnixSeconds(kWallStart - 500), 90000);
  Receive(2, 90000 + 45000, "41 02");
  ASSERT_EQ(Units().size(), 2u);
  EXPECT_TRUE(source_.hasBeenSynchronizedUsingRTCP());
  // 45000 ticks at 90000 a second are 0.5 s after the reported instant, so the arrival time no
  // longer counts.
  EXPECT_EQ(Microseconds(Units()[1].presentation_time), (kWallStart - 500) * 1'000'000 + 500'000);
  ASSERT_TRUE(source_.lastTimestampMapping(timestamp, mapped));
  EXPECT_EQ(timestamp, 90000u + 45000u);
  // The mapping describes the last unit: its RTP timestamp and the same presentation time as the
  // reader saw.
  EXPECT_EQ(Microseconds(mapped), Microseconds(Units()[1].presentation_time));
}

TEST_F(RtpSourceTest, RestartedSequenceForgetsTheSenderReport) {
  source_.OnSenderReport(kSsrc, NtpOfUnixSeconds(kWallStart - 500), 0);
  Receive(1, 0, "41 01");
  Receive(2, 3000, "41 02");
  ASSERT_TRUE(source_.hasBeenSynchronizedUsingRTCP());
  // The camera restarts its encoder: sequence and timestamps begin anew, and the report no longer applies.
  clock_.Advance(2 * kSecond);
  // The jump from 2 to 20000 is taken as a new sequence. Both packets come out although the clock
  // stands still between here and Units(), so neither waits out the hold time.
  Receive(20000, 777, "41 03");
  Receive(20001, 777 + 9000, "41 04");
  ASSERT_EQ(Units().size(), 4u);
  EXPECT_FALSE(source_.hasBeenSynchronizedUsingRTCP());
  // Indexes 0 and 1 are the units from before the restart; the first one after it is marked as
  // following a loss.
  EXPECT_EQ(Units()[2].flags, ext::kEndOfAccessUnit | ext::kAfterLoss);
  // Time runs from arrival again, 2 s after the start; the next unit is 9000 ticks, or 100,000 µs,
  // later.
  EXPECT_EQ(Microseconds(Units()[2].presentation_time), (kWallStart + 2) * 1'000'000);
  EXPECT_EQ(Microseconds(Units()[3].presentation_time), (kWallStart + 2) * 1'000'000 + 100'000);
}

TEST_F(RtpSourceTest, PacketsThatAreNotRtpAreDropped) {
  // A version 2 packet has 10 in its top two bits, while 0x40 has 01. The last entry has 6 bytes
  // where the fixed header needs 12.
  const std::vector<std::vector<std::uint8_t>> garbage = {
      {},
      Hex("40 60 00 01 00 00 00 00 12 34 ab cd 41 01"),  // version 1
      Hex("80 e0 00 02 00 00"),                          // shorter than a header
  };
  for (const auto& bytes : garbage) {
    TransportBufferedPacket* packet = source_.GetFreePacket(0);
    packet->reset();
    packet->appendData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    source_.TakeFilledPacket(packet);
  }
  // A null packet is to be ignored like the malformed ones.
  source_.TakeFilledPacket(nullptr);
  Receive(1, 0, "41 01");
  ASSERT_EQ(Units().size(), 1u);
  // No loss flag: the dropped packets, two of which carry sequence numbers 1 and 2, left no trace
  // in the sequence state.
  EXPECT_EQ(Units()[0].flags, ext::kEndOfAccessUnit);
}

// The source can still be built without a depacketiser. It logs the reason, answers false to
// canDepacketize and takes packets without delivering a unit.
TEST(TransportRTPSource, FormatWithoutDepacketiserIsReportedAndDropsPackets) {
  MediaEnvironment media;
  FramedSource output(*media.scheduler);
  TransportRTPSource source(*media.env, PayloadFormat{"video", "VP9", 90000, 1, ""}, output, kWindow);
  UnitReader reader(output);
  EXPECT_FALSE(source.canDepacketize());
  // Guards the back() below, which needs at least one message.
  ASSERT_FALSE(media.env->text().empty());
  EXPECT_EQ(media.env->text().back(), "No depacketiser for the \"VP9\" format");
  const std::vector<std::uint8_t> bytes = RtpBytes({1, 0, true, Hex("41 01")});
  TransportBufferedPacket* packet = source.GetFreePacket(0);
  packet->reset();
  packet->appendData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  source.TakeFilledPacket(packet);
  media.RunDueTasks();
  EXPECT_TRUE(reader.units().empty());
}

// ---- RTCP ----

class RtcpInstanceTest : public RtpSourceTest {
 protected:
  void Inject(const std::vector<std::uint8_t>& bytes) {
    rtcp_.injectReport(bytes.data(), static_cast<std::uint32_t>(bytes.size()), transport::AddrInfo{});
  }
  // Parses the report on demand; at() throws when there are too few, so a missing report cannot be
  // read as an empty one.
  RtcpCompound Report(std::size_t index) const { return ParseRtcpCompound(sent_.at(index)); }

  // Declared before rtcp_, whose callback writes to it, so it exists for as long as the callback
  // can be called.
  std::vector<std::vector<std::uint8_t>> sent_;
  TransportRTCPInstance rtcp_{*media_.env, source_, [this](const std::uint8_t* bytes, std::uint32_t length) {
                                // Copies the bytes so that they can be parsed after the callback
                                // has returned.
                                sent_.emplace_back(bytes, bytes + length);
                              }};
};

TEST_F(RtcpInstanceTest, ReportsStartWithTheFirstPacketAndFollowEveryFiveSeconds) {
  // Thirty seconds cover six report intervals, and still nothing may be sent.
  Advance(30 * kSecond);
  EXPECT_TRUE(sent_.empty()) << "nothing received, nothing to report";

  Receive(7, 0, "41 01");
  // Receive runs no tasks, so this catches a report sent directly from the packet's path.
  EXPECT_TRUE(sent_.empty()) << "not from inside the packet's delivery";
  media_.RunDueTasks();
  ASSERT_EQ(sent_.size(), 1u);
  const RtcpCompound first = Report(0);
  EXPECT_FALSE(first.malformed);
  ASSERT_EQ(first.receiver_reports.size(), 1u);
  ASSERT_EQ(first.receiver_reports[0].blocks.size(), 1u);
  EXPECT_EQ(first.receiver_reports[0].blocks[0].ssrc, kSsrc);
  // The upper 16 bits count wraps of the sequence number; without a wrap the value is plainly 7.
  EXPECT_EQ(first.receiver_reports[0].blocks[0].extended_highest_sequence, 7u);
  ASSERT_EQ(first.descriptions.size(), 1u);
  // The description has to name the same SSRC as the receiver report next to it.
  EXPECT_EQ(first.descriptions[0].ssrc, first.receiver_reports[0].ssrc);
  ASSERT_EQ(first.descriptions[0].items.size(), 1u);
  EXPECT_EQ(first.descriptions[0].items[0].type, kSdesCname);
  EXPECT_EQ(first.descriptions[0].items[0].text.size(), 24u);

  Receive(8, 3000, "41 02");
  // The interval is in microseconds and the clock in nanoseconds: 5,000,000 * 1000 - 1 stops just
  // short of the second report.
  Advance(TransportRTCPInstance::kReportIntervalUs * 1000 - 1);
  EXPECT_EQ(sent_.size(), 1u);
  Advance(1);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(Report(1).receiver_reports.at(0).blocks.at(0).extended_highest_sequence, 8u);
  EXPECT_EQ(Report(1).receiver_reports.at(0).ssrc, first.receiver_reports[0].ssrc) << "one receiver throughout";
}

TEST_F(RtcpInstanceTest, SenderReportSynchronisesTheSourceAndStartsReports) {
  // The low half is the fraction of a second, so 0x80000000 adds 0.5 s, and timestamp 90000 stands
  // for kWallStart - 99.5 s.
  const std::uint64_t ntp = NtpOfUnixSeconds(kWallStart - 100) | 0x8000'0000u;
  Inject(SenderReportBytes(kSsrc, ntp, 90000));
  media_.RunDueTasks();
  ASSERT_EQ(sent_.size(), 1u) << "the first report follows the first sender report";
  EXPECT_TRUE(Report(0).receiver_reports.at(0).blocks.empty()) << "no packet yet, no block";

  Receive(1, 90000 + 90000, "41 01");
  ASSERT_EQ(Units().size(), 1u);
  EXPECT_TRUE(source_.hasBeenSynchronizedUsingRTCP());
  // The packet is 90000 ticks, or 1 s, past the report: -99.5 + 1 is -98.5 s, written here as -99
  // s and 500,000 µs.
  EXPECT_EQ(Microseconds(Units()[0].presentation_time), (kWallStart - 100 + 1) * 1'000'000 + 500'000);

  Advance(TransportRTCPInstance::kReportIntervalUs * 1000);
  ASSERT_EQ(sent_.size(), 2u);
  const ReportBlock block = Report(1).receiver_reports.at(0).blocks.at(0);
  // Receiver reports echo the middle 32 bits of the NTP time: the low 16 bits of the seconds and
  // the high 16 bits of the fraction.
  EXPECT_EQ(block.last_sr, static_cast<std::uint32_t>(ntp >> 16));
  EXPECT_EQ(block.delay_since_last_sr, 5u * 65536) << "5 s since the sender report, in 1/65536 s";
}

// Each input spoils a sender report in one way. A valid one would start the reports and
// synchronise the source, so the absence of both shows that it was dropped.
TEST_F(RtcpInstanceTest, InvalidRtcpIsDropped) {
  const std::vector<std::uint8_t> report = SenderReportBytes(kSsrc, NtpOfUnixSeconds(kWallStart - 100), 0);
  std::vector<std::uint8_t> version_one = report;
  version_one[0] = 0x40;
  std::vector<std::uint8_t> runs_past_the_end = report;
  // 7 stands for 8 words, 32 bytes, but the packet has only 28.
  runs_past_the_end[3] = 7;
  // The length field still promises 28 bytes, and only 20 are there.
  const std::vector<std::uint8_t> cut_short(report.begin(), report.begin() + 20);
  for (const auto& bytes : {version_one, runs_past_the_end, cut_short, std::vector<std::uint8_t>{}}) Inject(bytes);
  // Null data must be refused even though the length fits a sender report.
  rtcp_.injectReport(nullptr, 28, transport::AddrInfo{});
  media_.RunDueTasks();
  EXPECT_TRUE(sent_.empty());
  Receive(1, 0, "41 01");
  ASSERT_EQ(Units().size(), 1u);
  EXPECT_FALSE(source_.hasBeenSynchronizedUsingRTCP());
}

TEST_F(RtcpInstanceTest, GoodbyeIsLoggedAndEndsNothing) {
  Receive(1, 0, "41 01");
  Inject(GoodbyeBytes(kSsrc, "encoder\r\nrestart"));
  ASSERT_FALSE(media_.env->text().empty());
  // Carriage return and line feed each become a question mark, so the reason stays on one log
  // line.
  EXPECT_EQ(media_.env->text().back(), "RTCP BYE from SSRC 1234abcd: encoder??restart");
  Receive(2, 3000, "41 02");
  EXPECT_EQ(Units().size(), 2u);
  Advance(TransportRTCPInstance::kReportIntervalUs * 1000);
  // One report followed the first packet, and the second is due an interval later despite the
  // goodbye.
  EXPECT_EQ(sent_.size(), 2u) << "reports go on";
}

}  // namespace
}  // namespace media::test
