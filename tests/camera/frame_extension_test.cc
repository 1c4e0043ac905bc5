#include "camera/input/frame_extension.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace corvane {
namespace {

constexpr std::uint8_t kUnwritten = 0x55;

struct Result {
  std::uint8_t motion;
  std::uint8_t event;
  std::uint8_t videoLoss;
};

// Parses a copy of `words` in a buffer of exactly their size, so that the address sanitizer sees any read
// past the end.
Result Parse(const std::vector<std::uint8_t>& words, bool tagged) {
  const auto copy = std::make_unique<std::uint8_t[]>(words.size());
  std::copy(words.begin(), words.end(), copy.get());
  Result result{kUnwritten, kUnwritten, kUnwritten};
  ParseFrameExtension(words.empty() ? nullptr : copy.get(), tagged, words.size(), result.motion, result.event,
                      result.videoLoss);
  return result;
}

// A bit block of present window entries (true = triggered) and the video-loss bit, padded to whole bytes.
std::vector<std::uint8_t> Block(std::vector<bool> entries, bool videoLoss) {
  std::vector<bool> bits;
  for (int entry = 0; entry < 3; ++entry) {
    const bool present = entry < static_cast<int>(entries.size());
    bits.push_back(present);
    if (!present) continue;
    bits.push_back(entries[entry]);
    bits.insert(bits.end(), 47, false);
  }
  bits.push_back(videoLoss);
  std::vector<std::uint8_t> bytes((bits.size() + 7) / 8);
  for (std::size_t i = 0; i < bits.size(); ++i) bytes[i / 8] |= bits[i] << (7 - i % 8);
  return bytes;
}

std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A window record of `size` bytes, triggered or not.
std::vector<std::uint8_t> Record(std::size_t size, bool triggered) {
  std::vector<std::uint8_t> record(size, 0x7F);
  record[1] = triggered ? 0x80 : 0x7F;
  return record;
}

TEST(FrameExtension, ReadersAreBigEndianAndUnaligned) {
  const std::uint8_t bytes[] = {0x00, 0xFF, 0x80, 0x01, 0xFE};
  EXPECT_EQ(ReadU8(bytes + 1), 0xFF);
  EXPECT_EQ(ReadU16BE(bytes + 1), 0xFF80);
  EXPECT_EQ(ReadU24BE(bytes + 1), 0xFF8001u);
  EXPECT_EQ(ReadU32BE(bytes + 1), 0xFF8001FEu);
}

TEST(FrameExtension, BitBlock) {
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> words;
    Result expected;
  } cases[] = {
      {"no words: nothing but zeros", {}, {0, 0, kUnwritten}},
      {"no window, video loss", {0x10, 0x00, 0x00, 0x00}, {0, 0, 1}},
      {"one triggered window", Block({true}, false), {1, 0, 0}},
      {"the third window triggered, video loss", Block({false, false, true}, true), {1, 0, 1}},
      {"three quiet windows", Block({false, false, false}, false), {0, 0, 0}},
      {"words end inside a window: video loss unwritten", {0xC0, 0x00, 0x00, 0x00}, {1, 0, kUnwritten}},
      {"words end before the video-loss bit", {0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDF}, {0, 0, kUnwritten}},
  };
  for (const Case& c : cases) {
    for (const bool tagged : {false, true}) {
      const Result got = Parse(c.words, tagged);
      EXPECT_EQ(got.motion, c.expected.motion) << c.name << (tagged ? " (tagged)" : "");
      EXPECT_EQ(got.event, c.expected.event) << c.name << (tagged ? " (tagged)" : "");
      EXPECT_EQ(got.videoLoss, c.expected.videoLoss) << c.name << (tagged ? " (tagged)" : "");
    }
  }
}

TEST(FrameExtension, TaggedItems) {
  const std::vector<std::uint8_t> quiet = Block({}, false);
  const std::vector<std::uint8_t> moving = Block({true}, false);
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> words;
    std::uint8_t motion;
    std::uint8_t event;
  } cases[] = {
      {"items start after a one-byte block", Block({}, true) + std::vector<std::uint8_t>{0xE1}, 0, 1},
      {"items start after a seven-byte block", moving + std::vector<std::uint8_t>{0xE1}, 1, 1},
      {"18-byte records override the block",
       quiet + std::vector<std::uint8_t>{0x14, 19, 1} + Record(18, true) + std::vector<std::uint8_t>{0xE1}, 1, 1},
      {"quiet 18-byte records override a moving block",
       moving + std::vector<std::uint8_t>{0x14, 37, 2} + Record(18, false) + Record(18, false), 0, 0},
      {"the second of two 18-byte records",
       quiet + std::vector<std::uint8_t>{0x14, 37, 2} + Record(18, false) + Record(18, true), 1, 0},
      {"an 18-byte record cut by the end of the words is not read",
       quiet + std::vector<std::uint8_t>{0x14, 19, 1} + std::vector<std::uint8_t>(17, 0x80), 0, 0},
      {"10-byte records up to the item's end",
       quiet + std::vector<std::uint8_t>{0x11, 21, 0} + Record(10, false) + Record(10, true), 1, 0},
      {"a 10-byte record past the item's end is not read",
       quiet + std::vector<std::uint8_t>{0x11, 11, 0} + Record(10, false) + Record(10, true), 0, 0},
      {"a 10-byte record cut by the end of the words is not read",
       moving + std::vector<std::uint8_t>{0x11, 11, 0} + std::vector<std::uint8_t>(9, 0x80), 0, 0},
      {"a window item with its length cut off leaves the block's motion", moving + std::vector<std::uint8_t>{0x11}, 1,
       0},
      {"the last event wins", quiet + std::vector<std::uint8_t>{0xE1, 0x00, 0xE2, 0xE0, 0xE1}, 0, 1},
      {"an event off after on", quiet + std::vector<std::uint8_t>{0xE1, 0xE0}, 0, 0},
      {"a descriptor whose next byte is cut off", quiet + std::vector<std::uint8_t>{0xE1, 0x15, 0x81}, 0, 1},
      {"skipped items", quiet + std::vector<std::uint8_t>{0x10, 1, 0xE1, 0x13, 0, 0x17, 0, 0x18, 0, 0xE1}, 0, 1},
      {"a signed length", quiet + std::vector<std::uint8_t>{0x16, 0x01, 0xFF, 0xE1}, 0, 1},
      {"a signed length of -2 ends the scan", quiet + std::vector<std::uint8_t>{0x16, 0xFE, 0xE1}, 0, 0},
      {"an unknown tag ends the scan", quiet + std::vector<std::uint8_t>{0x12, 0xE1}, 0, 0},
  };
  for (const Case& c : cases) {
    Result got = Parse(c.words, true);
    EXPECT_EQ(got.motion, c.motion) << c.name;
    EXPECT_EQ(got.event, c.event) << c.name;
    got = Parse(c.words, false);
    EXPECT_EQ(got.motion, c.words[0] & 0x40 ? 1 : 0) << c.name << " (untagged)";
    EXPECT_EQ(got.event, 0) << c.name << " (untagged)";
  }
}

// A 0x15 item of the given descriptor bytes is followed by filler that ends the scan, except for an event at
// the offset where the item should end: the event is seen only when the item is sized exactly so.
TEST(FrameExtension, DescribedItemSizes) {
  const struct Case {
    const char* name;
    std::vector<std::uint8_t> descriptor;
    int size;  // 0: the item ends the scan
  } cases[] = {
      {"short form", {0x05}, 7},
      {"one length byte", {0x81, 0x03}, 6},
      {"two bytes, small", {0x82, 0x01}, 5},
      {"two bytes, negative reads as unsigned", {0x82, 0xFF}, 4 + 0xFFFF},
      {"four bytes, negative", {0x84, 0xFE}, 4},
      {"four bytes, below zero", {0x84, 0xF0}, 0},
      {"an unknown form", {0x83, 0x01}, 0},
      {"bit 5 alone", {0xA0}, 4},
      {"bits 5 and 6, form 1", {0xE1, 0x02}, 5},
      {"bits 5 and 6, form 2", {0xE2, 0x02}, 6},
      {"bits 5 and 6, form 3", {0xE3, 0x02}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> words = Block({}, false) + std::vector<std::uint8_t>{0x15} + c.descriptor;
    if (c.size > 0) {
      words.resize(1 + static_cast<std::size_t>(c.size), 0xFF);
      words.push_back(0xE1);
    }
    words.push_back(0xFF);
    EXPECT_EQ(Parse(words, true).event, c.size > 0 ? 1 : 0) << c.name;
  }
}

}  // namespace
}  // namespace corvane
