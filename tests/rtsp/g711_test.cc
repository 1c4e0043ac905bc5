/*
 * Checks the G.711 conversions from 16-bit samples and from A-law codes to mu-law, first on known
 * codes, then over whole ranges, then on buffers.
 */
#include "rtsp/codecs/g711.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(G711Test, LinearToMuLawKnownCodes) {
  // 31612 is the lowest sample that gets the top code 0x80. On the negative side the same step
  // lies at -31613, because -x-1 mirrors x.
  const struct {
    int16_t sample;
    uint8_t code;
  } cases[] = {
      {0, 0xFF},     {-1, 0x7F},     {32767, 0x80},  {-32768, 0x00}, {31612, 0x80},
      {31611, 0x81}, {-31613, 0x00}, {-31612, 0x01}, {100, 0xF2},    {1000, 0xCE},
  };
  for (const auto& c : cases) EXPECT_EQ(LinearToMuLaw(c.sample), c.code) << c.sample;
}

TEST(G711Test, LinearToMuLawIsMonotonicAndSymmetric) {
  // Each sign keeps its half, codes fall as the magnitude rises, and -x-1 mirrors x.
  int previous = 0x100;
  for (int x = 0; x <= 32767; ++x) {
    const int code = LinearToMuLaw(static_cast<int16_t>(x));
    ASSERT_LE(code, previous) << x;
    ASSERT_GE(code, 0x80) << x;
    // Mirroring with -x-1 instead of -x keeps x = 32767 in range, as it becomes -32768, and pairs
    // 0 with -1.
    ASSERT_EQ(LinearToMuLaw(static_cast<int16_t>(-x - 1)), code - 0x80) << x;
    previous = code;
  }
}

TEST(G711Test, ALawToMuLawKnownCodesAndSigns) {
  EXPECT_EQ(ALawToMuLaw(0xD5), 0xFE);
  EXPECT_EQ(ALawToMuLaw(0x55), 0x7E);
  EXPECT_EQ(ALawToMuLaw(0x80), 0xAA);
  EXPECT_EQ(ALawToMuLaw(0xAA), 0x80);
  for (int a = 0; a < 256; ++a) {
    const uint8_t mu = ALawToMuLaw(static_cast<uint8_t>(a));
    EXPECT_EQ(mu & 0x80, a & 0x80) << a;
    // Flipping the A-law sign bit may change the sign of the result but not its magnitude.
    EXPECT_EQ(mu & 0x7F, ALawToMuLaw(static_cast<uint8_t>(a ^ 0x80)) & 0x7F) << a;
  }
}

TEST(G711Test, ALawToMuLawFollowsTheSegmentTable) {
  // d is the A-law magnitude with its even bits restored; r the mu-law magnitude before inversion.
  const struct {
    int d, r;
  } rows[] = {{0, 1},   {7, 15},  {8, 16},  {23, 31}, {24, 32}, {31, 35}, {32, 36}, {44, 48},
              {45, 48}, {46, 49}, {47, 49}, {62, 64}, {63, 64}, {78, 79}, {79, 79}, {127, 127}};
  for (const auto& row : rows) {
    // XOR with 0x55 turns the magnitude back into a code as sent. For d = 0 that is 0x55, and r =
    // 1 gives 0x7F ^ 1 = 0x7E.
    const uint8_t positive = static_cast<uint8_t>(row.d ^ 0x55);
    EXPECT_EQ(ALawToMuLaw(positive), 0x7F ^ row.r) << row.d;
    EXPECT_EQ(ALawToMuLaw(static_cast<uint8_t>(positive | 0x80)), 0xFF ^ row.r) << row.d;
  }
}

TEST(G711Test, BufferForms) {
  const std::vector<int16_t> samples = {0, -1, 32767, -32768};
  std::vector<uint8_t> out(4, 0xEE);
  // The length is in bytes: 7 bytes hold three samples, so three codes are written and the fourth
  // output byte keeps its 0xEE.
  EXPECT_EQ(LinearToMuLawBuffer(out.data(), samples.data(), 7), 3);  // The odd last byte is left.
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0x7F, 0x80, 0xEE}));

  std::vector<uint8_t> codes = {0xD5, 0x55, 0x80, 0xAA, 0x12};
  EXPECT_EQ(ALawToMuLawBuffer(codes.data(), codes.data(), 4), 4);  // In place.
  EXPECT_EQ(codes, (std::vector<uint8_t>{0xFE, 0x7E, 0xAA, 0x80, 0x12}));
}

}  // namespace
