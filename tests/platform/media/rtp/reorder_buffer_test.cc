/*
 * Feeds numbered packets into RtpReorderBuffer at chosen times and checks what Pop lets out, in
 * which order, when, and with which loss marks. The table cases run through Released, which pushes
 * one step, drains the buffer at that same moment and writes the output as a short string to
 * compare. Time is passed in as nanoseconds, so no test waits on a real clock. The later tests
 * cover the deadline, the memory bound and the receiver report, whose result depends on the
 * current SSRC and on the last sender report.
 */
#include "platform/media/rtp/reorder_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media {
namespace {

constexpr std::uint32_t kClockRate = 90000;
constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint32_t kSsrcA = 0xaaaa;
constexpr std::uint32_t kSsrcB = 0xbbbb;
constexpr int kTick = -1;  // a step that only pops

// The first number is how many packets may wait behind a gap, the second how long they may wait.
// With both at zero a gap is given up as soon as a later packet arrives: 1, 3 comes out as "1 !3".
constexpr ReorderWindow kUdp{8, 40 * kMs};
constexpr ReorderWindow kTcp{0, 0};

struct Step {
  int sequence;    // kTick: no packet
  // The default puts steps one millisecond apart, so "@3" in an expected string means the step
  // with index 3 let the packet out.
  int at_ms = -1;  // -1: the step's index
  std::uint32_t ssrc = kSsrcA;
};

struct Case {
  const char* name;
  ReorderWindow window;
  std::vector<Step> steps;
  // What came out: "!" lost before, "*" resynchronised (lost before too), "@ms" when it went out later
  // than it arrived.
  const char* released;
};

// Example for the hold time: 3 arrives at 10 ms with 2 missing, the tick at 49 ms releases
// nothing, and the tick at 50 ms (10 + 40) gives "!3@50". Example for a jump: 9000 after 2 is held
// back, and 9001 confirms it one step later, so it appears as "*9000@3". When 3 follows instead,
// 9000 is dropped and does not appear even in the final drain.
const Case kCases[] = {
    {"in order", kUdp, {{1}, {2}, {3}}, "1 2 3"},
    {"a swapped pair", kUdp, {{1}, {3}, {2}, {4}}, "1 2 3@2 4"},
    {"repeat", kUdp, {{1}, {2}, {2}, {3}}, "1 2 3"},
    {"repeat of a waiting packet", kUdp, {{1}, {3}, {3}, {2}}, "1 2 3@3"},
    {"late after the gap was given up", kTcp, {{1}, {3}, {2}, {4}}, "1 !3 4"},
    {"gap given up when the window fills", {2, 1000 * kMs}, {{1}, {3}, {4}, {5}, {6}}, "1 !3@3 4@3 5 6"},
    {"gap given up after the hold time", kUdp, {{1, 0}, {3, 10}, {kTick, 49}, {kTick, 50}, {4, 60}}, "1 !3@50 4"},
    {"wrap in order", kUdp, {{65534}, {65535}, {0}, {1}}, "65534 65535 0 1"},
    {"wrap reordered", kUdp, {{65535}, {1}, {0}, {2}}, "65535 0 1@2 2"},
    {"loss across the wrap", kTcp, {{65534}, {0}}, "65534 !0"},
    {"earlier than the first is late", kUdp, {{10}, {9}, {11}}, "10 11"},
    {"new SSRC: no loss", kUdp, {{1}, {2}, {500, -1, kSsrcB}, {501, -1, kSsrcB}}, "1 2 *500 501"},
    {"new SSRC releases what waits", kUdp, {{1}, {3}, {10, -1, kSsrcB}}, "1 !3@2 *10"},
    {"new SSRC forgets an unconfirmed jump", kUdp, {{1}, {9000}, {5, -1, kSsrcB}, {6, -1, kSsrcB}}, "1 *5 6"},
    {"stray jump", kUdp, {{1}, {2}, {9000}, {3}, {4}}, "1 2 3 4"},
    {"confirmed jump keeps the jumped packet", kUdp, {{1}, {2}, {9000}, {9001}, {9002}}, "1 2 *9000@3 9001 9002"},
    {"confirmed jump back", kUdp, {{1000}, {1001}, {500}, {501}}, "1000 1001 *500@3 501"},
    {"small step back is late", kTcp, {{1000}, {1001}, {950}, {1002}}, "1000 1001 1002"},
    {"restart across the wrap", kUdp, {{100}, {101}, {65535}, {0}, {1}}, "100 101 *65535@3 0 1"},
    {"restart releases what waits", kUdp, {{1}, {3}, {9000}, {9001}}, "1 !3@3 *9000@3 9001"},
    {"step forward within reach", kTcp, {{1}, {2000}}, "1 !2000"},
};

std::string Token(const OrderedPacket& out, std::int64_t now_ns) {
  // The resynchronised mark is tested first because such a packet has lost_before set too, which
  // the drain in Released checks.
  std::string token = out.resynchronised ? "*" : out.lost_before ? "!" : "";
  token += std::to_string(out.packet.view().sequence);
  if (out.arrival_ns != now_ns) token += '@' + std::to_string(now_ns / kMs);
  return token;
}

std::string Released(const Case& c) {
  RtpReorderBuffer buffer(kClockRate, c.window);
  std::string released;
  auto drain = [&](std::int64_t now_ns) {
    while (auto out = buffer.Pop(now_ns)) {
      const RtpPacket& packet = out->packet.view();
      // The payload repeats the sequence number in two bytes, so a packet that came out with
      // another packet's payload would be caught.
      const std::vector<std::uint8_t> expected = {static_cast<std::uint8_t>(packet.sequence >> 8),
                                                  static_cast<std::uint8_t>(packet.sequence)};
      EXPECT_EQ(std::vector<std::uint8_t>(packet.payload.begin(), packet.payload.end()), expected) << c.name;
      EXPECT_TRUE(out->lost_before || !out->resynchronised) << c.name;
      if (!released.empty()) released += ' ';
      released += Token(*out, now_ns);
    }
  };
  std::int64_t now_ns = 0;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    // The explicit times in a case must not run backwards, because the buffer is given this value
    // as the current time.
    now_ns = (step.at_ms < 0 ? static_cast<int>(i) : step.at_ms) * kMs;
    if (step.sequence != kTick) {
      std::vector<std::uint8_t> payload = {static_cast<std::uint8_t>(step.sequence >> 8),
                                           static_cast<std::uint8_t>(step.sequence)};
      RtpPacket packet;
      packet.sequence = static_cast<std::uint16_t>(step.sequence);
      packet.timestamp = static_cast<std::uint32_t>(step.sequence) * 3600;
      packet.ssrc = step.ssrc;
      packet.payload = payload;
      buffer.Push(packet, now_ns);
      payload.assign(payload.size(), 0xee);  // the buffer must have copied what it keeps
    }
    // Draining after each step, ticks included, ties a release to the step that caused it.
    // Draining just once at the end would lose the "@ms" part.
    drain(now_ns);
  }
  // One second is at least the hold time of each window in the table, so a packet still waiting
  // here is forced out and shows up in the string.
  drain(now_ns + 1000 * kMs);
  return released;
}

TEST(RtpReorderBuffer, Cases) {
  for (const Case& c : kCases) EXPECT_EQ(Released(c), c.released) << c.name;
}

// The payload stays empty, since the tests using this helper look at order, timing and counts.
RtpPacket Packet(std::uint16_t sequence, std::uint32_t ssrc = kSsrcA) {
  RtpPacket packet;
  packet.sequence = sequence;
  packet.timestamp = sequence * 3600u;
  packet.ssrc = ssrc;
  return packet;
}

// The deadline belongs to the packet that has waited longest: 3 arrives at 5 ms, so it is 5 + 40 =
// 45 ms, and the arrival of 4 at 7 ms does not move it. One nanosecond earlier Pop still gives
// nothing. Once 3 is out, 4 is next in sequence and follows at once, before its own 40 ms are
// over.
TEST(RtpReorderBuffer, NamesTheDeadlineOfAWaitingPacket) {
  RtpReorderBuffer buffer(kClockRate, kUdp);
  buffer.Push(Packet(1), 0);
  ASSERT_TRUE(buffer.Pop(0));
  EXPECT_FALSE(buffer.NextDeadline());
  buffer.Push(Packet(3), 5 * kMs);
  buffer.Push(Packet(4), 7 * kMs);
  EXPECT_EQ(buffer.NextDeadline(), 45 * kMs);
  EXPECT_FALSE(buffer.Pop(45 * kMs - 1));
  EXPECT_TRUE(buffer.Pop(45 * kMs));
  EXPECT_TRUE(buffer.Pop(45 * kMs));
  EXPECT_FALSE(buffer.NextDeadline());
}

// Pushing past the limit drops the oldest packets and keeps the newest. The last sequence is 999,
// so the first one left is 1000 - kMaxPackets, and it is marked as following a loss.
TEST(RtpReorderBuffer, AReaderThatNeverPopsCostsBoundedMemory) {
  RtpReorderBuffer buffer(kClockRate, kUdp);
  for (int i = 0; i < 1000; ++i) buffer.Push(Packet(static_cast<std::uint16_t>(i)), i * kMs);
  std::size_t popped = 0;
  auto first = buffer.Pop(1000 * kMs);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->lost_before);
  EXPECT_EQ(first->packet.view().sequence, 1000 - RtpReorderBuffer::kMaxPackets);
  // The packet taken above is counted by the loop's initialiser, and the loop then counts the rest
  // until Pop has nothing more.
  for (++popped; buffer.Pop(1000 * kMs); ++popped) {
  }
  EXPECT_EQ(popped, RtpReorderBuffer::kMaxPackets);
}

TEST(RtpReorderBuffer, ReportsOnTheCurrentSource) {
  RtpReorderBuffer buffer(kClockRate, kUdp);
  // Before the first packet there is no source to report on, so there is no block.
  EXPECT_FALSE(buffer.TakeReportBlock(0));

  // The report is remembered although its source has not sent a packet yet. Its middle 32 bits,
  // 0x23456789, become last_sr.
  buffer.OnSenderReport(kSsrcA, 0x0001'2345'6789'abcdu, 10 * kMs);  // before the first packet
  for (std::uint16_t sequence : {1, 2, 4, 5}) buffer.Push(Packet(sequence), 0);
  // Sequences 1 to 5 are expected and 3 is missing, so one of five is lost and the fraction is 256
  // / 5 = 51. The delay runs from the sender report at 10 ms to 1510 ms, and is given in units of
  // 1/65536 s.
  std::optional<ReportBlock> block = buffer.TakeReportBlock(1510 * kMs);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->ssrc, kSsrcA);
  EXPECT_EQ(block->extended_highest_sequence, 5u);
  EXPECT_EQ(block->cumulative_lost, 1);
  EXPECT_EQ(block->fraction_lost, 256 / 5);
  EXPECT_EQ(block->last_sr, 0x23456789u);
  EXPECT_EQ(block->delay_since_last_sr, 3u * 65536 / 2);  // 1.5 s

  buffer.OnSenderReport(kSsrcB, 0x0001'2345'6789'abcdu, 10 * kMs);  // the last report is of another source
  block = buffer.TakeReportBlock(2000 * kMs);
  EXPECT_EQ(block->last_sr, 0u);
  EXPECT_EQ(block->delay_since_last_sr, 0u);

  buffer.Push(Packet(700, kSsrcB), 0);  // now the source is B, counted afresh
  // The sender report that gave zeros while A was the source now applies to B: 2010 - 10 = 2000 ms
  // is a delay of 2 * 65536.
  block = buffer.TakeReportBlock(2010 * kMs);
  EXPECT_EQ(block->ssrc, kSsrcB);
  EXPECT_EQ(block->cumulative_lost, 0);
  EXPECT_EQ(block->extended_highest_sequence, 700u);
  EXPECT_EQ(block->last_sr, 0x23456789u);
  EXPECT_EQ(block->delay_since_last_sr, 2u * 65536);
}

}  // namespace
}  // namespace media
