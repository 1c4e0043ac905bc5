/*
 * Checks the two readers over a byte buffer: ByteReader takes whole big-endian values, and
 * BitReader takes bits from the top of each byte down. Both share one failure rule: a read past
 * the end gives zero or nothing, uses up the rest and clears ok(). Callers can therefore make
 * several reads and test ok() once afterwards.
 */
#include "platform/media/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace media {
namespace {

TEST(ByteReader, ReadsBigEndianInOrder) {
  const std::vector<std::uint8_t> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
                                           0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.ReadU8(), 0x01);
  EXPECT_EQ(reader.ReadU16BE(), 0x0203);
  EXPECT_EQ(reader.ReadU24BE(), 0x040506u);
  EXPECT_EQ(reader.ReadU32BE(), 0x0708090Au);
  EXPECT_EQ(reader.ReadU64BE(), 0x0B0C0D0E0F101112u);
  // 1 + 2 + 3 + 4 + 8 bytes read, out of 20.
  EXPECT_EQ(reader.Consumed(), 18u);
  EXPECT_EQ(reader.Remaining(), 2u);
  EXPECT_EQ(reader.ReadText(2), "\x13\x14");
  EXPECT_TRUE(reader.ok());
}

TEST(ByteReader, AReadPastTheEndFailsForGood) {
  const std::vector<std::uint8_t> bytes = {0xAA, 0xBB, 0xCC};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.ReadU16BE(), 0xAABB);
  EXPECT_EQ(reader.ReadU16BE(), 0);  // one byte left: nothing is read from it
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.Remaining(), 0u);
  EXPECT_EQ(reader.ReadU8(), 0);  // the byte that was left stays out of reach
  EXPECT_TRUE(reader.Rest().empty());
  EXPECT_FALSE(reader.ok());
}

TEST(ByteReader, SkipAndReadBytesCheckTheLength) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  ByteReader reader(bytes);
  EXPECT_TRUE(reader.Skip(1));
  EXPECT_EQ(reader.ReadBytes(2).size(), 2u);
  EXPECT_TRUE(reader.Skip(0));
  EXPECT_EQ(reader.Rest().size(), 1u);
  ByteReader copy = reader;  // a copy looks ahead without moving the original
  // One byte is left, so the skip fails, but only in the copy: each reader has its own position
  // and ok().
  EXPECT_FALSE(copy.Skip(2));
  EXPECT_TRUE(reader.ok());
  EXPECT_TRUE(reader.ReadBytes(5).empty());
  EXPECT_FALSE(reader.ok());
}

TEST(BitReader, ReadsMostSignificantBitFirstAcrossBytes) {
  const std::vector<std::uint8_t> bytes = {0b1011'0011, 0b1100'0001};
  BitReader reader(bytes);
  EXPECT_EQ(reader.ReadBits(3), 0b101u);
  EXPECT_TRUE(reader.ReadBit());
  // Spans the bytes: 0011 is left of the first, and 1100 comes from the second.
  EXPECT_EQ(reader.ReadBits(8), 0b0011'1100u);
  EXPECT_EQ(reader.BitsRemaining(), 4u);
  // Four bits remain, 0001, yet the result is 0: a short read hands out no partial value.
  EXPECT_EQ(reader.ReadBits(5), 0u);
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.BitsRemaining(), 0u);
}

TEST(BitReader, ExpGolombCodes) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t value;
    bool ok;
  };
  // A code is n zeros, a one, then n more bits, with the value 2^n - 1 plus those bits. For 00111,
  // n is 2, so 3 + 3 = 6. With 31 zeros and 31 ones after the marker it is 0x7FFFFFFF twice,
  // 0xFFFFFFFE.
  const Case cases[] = {
      {"1 is 0", {0b1000'0000}, 0, true},
      {"010 is 1", {0b0100'0000}, 1, true},
      {"011 is 2", {0b0110'0000}, 2, true},
      {"00111 is 6", {0b0011'1000}, 6, true},
      {"31 zeros, the largest", {0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu, true},
      {"32 zeros: too long", {0, 0, 0, 0, 0x80, 0, 0, 0, 0}, 0, false},
      {"bits run out", {0b0000'0001}, 0, false},
      {"only zeros", {0, 0}, 0, false},
  };
  for (const Case& c : cases) {
    BitReader reader(c.bytes);
    EXPECT_EQ(reader.ReadExpGolomb(), c.value) << c.name;
    // A failed read returns 0, which is also the value of the valid code 1, so only ok() tells
    // them apart.
    EXPECT_EQ(reader.ok(), c.ok) << c.name;
  }
}

}  // namespace
}  // namespace media
