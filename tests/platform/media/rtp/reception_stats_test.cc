#include "platform/media/rtp/reception_stats.h"

#include <gtest/gtest.h>

namespace media {
namespace {

constexpr std::uint32_t kClockRate = 90000;
constexpr std::int64_t kMs = 1'000'000;

TEST(ReceptionStats, CountsLossAndItsFractionPerInterval) {
  ReceptionStats stats(kClockRate);
  for (std::uint16_t sequence = 1; sequence <= 10; ++sequence) {
    if (sequence != 3 && sequence != 7) stats.Update(sequence, 0, 0);
  }
  EXPECT_EQ(stats.expected(), 10);
  EXPECT_EQ(stats.received(), 8);
  ReportBlock block = stats.TakeReportBlock();
  EXPECT_EQ(block.cumulative_lost, 2);
  EXPECT_EQ(block.fraction_lost, 2 * 256 / 10);
  EXPECT_EQ(block.extended_highest_sequence, 10u);

  for (std::uint16_t sequence = 11; sequence <= 20; ++sequence) stats.Update(sequence, 0, 0);
  block = stats.TakeReportBlock();
  EXPECT_EQ(block.fraction_lost, 0);  // nothing lost since the last report
  EXPECT_EQ(block.cumulative_lost, 2);

  stats.Update(15, 0, 0);  // a repeat counts as received (RFC 3550 A.3)
  block = stats.TakeReportBlock();
  EXPECT_EQ(block.fraction_lost, 0);
  EXPECT_EQ(block.cumulative_lost, 1);
}

TEST(ReceptionStats, ExtendsTheSequenceAcrossTheWrap) {
  ReceptionStats stats(kClockRate);
  EXPECT_EQ(stats.Update(65534, 0, 0).extended, 65534);
  EXPECT_EQ(stats.Update(65535, 0, 0).extended, 65535);
  EXPECT_EQ(stats.Update(1, 0, 0).extended, 65537);
  const SequenceUpdate late = stats.Update(0, 0, 0);  // before the wrap's highest, after the wrap
  EXPECT_EQ(late.event, SequenceEvent::Counted);
  EXPECT_EQ(late.extended, 65536);
  EXPECT_EQ(stats.Update(65533, 0, 0).extended, 65533);  // from the previous cycle
  EXPECT_EQ(stats.extended_highest_sequence(), 65537u);
  EXPECT_EQ(stats.expected(), 4);
}

TEST(ReceptionStats, BelievesAJumpOnlyWhenTheNextPacketFollowsIt) {
  ReceptionStats stats(kClockRate);
  stats.Update(100, 0, 0);
  stats.Update(101, 0, 0);
  EXPECT_EQ(stats.Update(101 + ReceptionStats::kMaxDropout, 0, 0).event, SequenceEvent::Jump);
  EXPECT_EQ(stats.Update(102, 0, 0).event, SequenceEvent::Counted);  // the jump was a stray packet
  EXPECT_EQ(stats.Update(40000, 0, 0).event, SequenceEvent::Jump);
  const SequenceUpdate restart = stats.Update(40001, 0, 0);
  EXPECT_EQ(restart.event, SequenceEvent::Restarted);
  EXPECT_EQ(restart.extended, 40001);
  EXPECT_EQ(stats.expected(), 2);  // counting starts again at the jumped-to packet
  EXPECT_EQ(stats.received(), 2);
  EXPECT_EQ(stats.TakeReportBlock().cumulative_lost, 0);

  // Back by kMaxMisorder or more is a jump too.
  EXPECT_EQ(stats.Update(40001 - ReceptionStats::kMaxMisorder + 1, 0, 0).event, SequenceEvent::Counted);
  EXPECT_EQ(stats.Update(40001 - ReceptionStats::kMaxMisorder, 0, 0).event, SequenceEvent::Jump);
}

TEST(ReceptionStats, RestartsAcrossTheWrap) {
  ReceptionStats stats(kClockRate);
  stats.Update(1000, 0, 0);
  EXPECT_EQ(stats.Update(65535, 0, 0).event, SequenceEvent::Jump);
  const SequenceUpdate restart = stats.Update(0, 0, 0);
  EXPECT_EQ(restart.event, SequenceEvent::Restarted);
  EXPECT_EQ(restart.extended, 65536);
  EXPECT_EQ(stats.expected(), 2);
}

TEST(ReceptionStats, ClampsTheCumulativeLossTo24Bits) {
  ReceptionStats stats(kClockRate);
  std::uint16_t sequence = 0;
  for (int i = 0; i < 3000; ++i, sequence += ReceptionStats::kMaxDropout - 1) stats.Update(sequence, 0, 0);
  EXPECT_GT(stats.cumulative_lost(), 0x7fffff);
  const ReportBlock block = stats.TakeReportBlock();
  EXPECT_EQ(block.cumulative_lost, 0x7fffff);
  EXPECT_EQ(block.fraction_lost, 255);
}

// Packets 40 ms apart whose arrival alternates between on time and 1 ms late: every transit difference is
// 1 ms, 90 ticks, and the jitter settles there. The timestamps cross their wrap on the way.
TEST(ReceptionStats, JitterSettlesOnTheTransitDifference) {
  ReceptionStats stats(kClockRate);
  std::uint32_t timestamp = 0xffffffffu - 50 * 3600;
  for (int i = 0; i < 400; ++i, timestamp += 3600) {
    stats.Update(static_cast<std::uint16_t>(i), timestamp, 40 * kMs * i + (i % 2) * kMs);
  }
  EXPECT_NEAR(stats.jitter(), 90, 2);

  ReceptionStats steady(kClockRate);
  timestamp = 0xffffffffu - 50 * 3600;
  for (int i = 0; i < 400; ++i, timestamp += 3600) {
    steady.Update(static_cast<std::uint16_t>(i), timestamp, 5'000 * kMs + 40 * kMs * i);
  }
  EXPECT_EQ(steady.jitter(), 0u);

  stats.Reset();
  EXPECT_EQ(stats.jitter(), 0u);
  EXPECT_EQ(stats.expected(), 0);
}

}  // namespace
}  // namespace media
