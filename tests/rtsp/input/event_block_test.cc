/*
 * Checks how an event block is split into records and how the value of a frame header record
 * becomes input levels, video loss, event and motion. The first test runs hand-written blocks
 * through EventBlockReader and compares type, completeness and size. The others feed
 * ReadFrameHeaderEvents, once with a record taken from the reader and otherwise with bare values
 * around the shortest length it accepts.
 */
#include "rtsp/input/event_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rtsp/input/rtsp_input_fixture.h"

namespace corvane::rtsp_input_test {
namespace {

// Holds the value's size instead of the value, so a result stays usable after Records has freed
// the buffer it read from.
struct Seen {
  std::uint8_t type;
  // False when the announced length runs past the end of the block; the size is then 0.
  bool whole;
  std::size_t size;
};

// The records of a copy of the block in a buffer of exactly its size, so that the address sanitizer sees any
// read past the end.
std::vector<Seen> Records(const Bytes& block) {
  const auto copy = std::make_unique<std::uint8_t[]>(block.size());
  std::copy(block.begin(), block.end(), copy.get());
  EventBlockReader reader({copy.get(), block.size()});
  std::vector<Seen> seen;
  // A cut record is still returned once, with whole false, and only the following call ends the
  // loop.
  while (const std::optional<EventRecord> record = reader.Next())
    seen.push_back({record->type, record->whole, record->value.size()});
  return seen;
}

// After four header bytes, a record is a type, a length and a value; a zero where a type is
// expected is one byte of padding. A length byte below 0x80 is the length itself, otherwise its
// low bits count the big-endian length bytes that follow. In 3, 0x82, 0, 1, 7 two bytes give
// length 1, so the value is the single 7.
TEST(EventBlock, Records) {
  const struct Case {
    const char* name;
    Bytes block;
    std::vector<Seen> records;
  } cases[] = {
      {"the header alone", {0, 1, 0, 0}, {}},
      {"shorter than the header", {0, 1}, {}},
      {"zero bytes only", {0, 1, 0, 0, 0, 0, 0}, {}},
      {"padding before and between records", {0, 1, 0, 0, 0, 0, 5, 1, 0xAA, 0, 0, 6, 0}, {{5, true, 1}, {6, true, 0}}},
      {"one length byte", {0, 1, 0, 0, 3, 0x81, 2, 7, 7, 9, 0}, {{3, true, 2}, {9, true, 0}}},
      {"two length bytes", {0, 1, 0, 0, 3, 0x82, 0, 1, 7}, {{3, true, 1}}},
      {"three length bytes", {0, 1, 0, 0, 3, 0x83, 0, 0, 2, 7, 7}, {{3, true, 2}}},
      {"four length bytes", {0, 1, 0, 0, 3, 0x84, 0, 0, 0, 1, 7, 5, 0}, {{3, true, 1}, {5, true, 0}}},
      {"no length bytes give length 0", {0, 1, 0, 0, 3, 0x80, 5, 0}, {{3, true, 0}, {5, true, 0}}},
      {"five length bytes are skipped, length 0",
       {0, 1, 0, 0, 3, 0x85, 9, 9, 9, 9, 9, 5, 0},
       {{3, true, 0}, {5, true, 0}}},
      {"a value past the end is cut and ends the block", {0, 1, 0, 0, 3, 4, 7, 7, 7}, {{3, false, 0}}},
      {"a huge length is cut", {0, 1, 0, 0, 3, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 7}, {{3, false, 0}}},
      {"a type without its length ends the block", {0, 1, 0, 0, 3, 0, 0, 4}, {{3, true, 0}}},
      {"length bytes cut off end the block", {0, 1, 0, 0, 3, 0x82, 1}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Seen> seen = Records(c.block);
    // Stops the test on a different count, since the loop indexes both lists by the same i.
    ASSERT_EQ(seen.size(), c.records.size()) << c.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].type, c.records[i].type) << c.name << " #" << i;
      EXPECT_EQ(seen[i].whole, c.records[i].whole) << c.name << " #" << i;
      EXPECT_EQ(seen[i].size, c.records[i].size) << c.name << " #" << i;
    }
  }
}

TEST(EventBlock, FrameHeaderEvents) {
  // Inputs 0 and 3 in bits 24-27; inputs 4 and 7 in bits 5-8, read only with bit 9.
  const std::uint32_t flags = (1u << 24) | (1u << 27) | (1u << 5) | (1u << 8);
  const Bytes block = EventBlock({FrameHeaderRecord(flags | (1u << 9), 0x08, {0x10, 0xE1, 0, 0})});
  EventBlockReader reader(block);
  const std::optional<EventRecord> record = reader.Next();
  ASSERT_TRUE(record && record->whole);
  const std::optional<FrameHeaderEvents> events = ReadFrameHeaderEvents(record->value);
  ASSERT_TRUE(events);
  std::string levels;
  for (std::uint32_t i = 0; i < 8; ++i) levels += events->InputLevel(i) ? '1' : '0';
  // Character i is input i, so the ones stand for inputs 0, 3, 4 and 7.
  EXPECT_EQ(levels, "10011001");
  EXPECT_EQ(events->videoLoss, 1);
  EXPECT_EQ(events->event, 1);
  EXPECT_EQ(events->motion, 0);

  // Only the flags are filled in, as the levels depend on nothing else. Bits 5 and 8 are still
  // set, yet inputs 4 and 7 now read 0.
  FrameHeaderEvents without_bit_9;
  without_bit_9.flags = flags;
  levels.clear();
  for (std::uint32_t i = 0; i < 8; ++i) levels += without_bit_9.InputLevel(i) ? '1' : '0';
  EXPECT_EQ(levels, "10010000");
}

// The value has 20 fixed bytes, the last of which counts 4-byte words. A count of 2 needs 20 + 8 =
// 28 bytes: 27 are refused and 28 accepted.
TEST(EventBlock, FrameHeaderShorterThanItsWordsIsNotRead) {
  Bytes value(20, 0);
  value[19] = 2;  // announces 8 bytes of words
  value.insert(value.end(), 7, 0xFF);
  EXPECT_FALSE(ReadFrameHeaderEvents(value));
  value.push_back(0xFF);
  EXPECT_TRUE(ReadFrameHeaderEvents(value));
  // With 19 bytes the count itself is missing.
  EXPECT_FALSE(ReadFrameHeaderEvents(Bytes(19, 0)));
}

}  // namespace
}  // namespace corvane::rtsp_input_test
