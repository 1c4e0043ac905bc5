#include "rtsp/codecs/g711.h"

#include <bit>

namespace {

constexpr int kMuLawBias = 132;
constexpr int kMuLawClip = 32512;
constexpr uint8_t kSignBit = 0x80;
constexpr uint8_t kALawEvenBits = 0x55;

}  // namespace

uint8_t LinearToMuLaw(int16_t sample) {
  const bool negative = sample < 0;
  // One's complement for negatives, so -32768 has a magnitude that fits.
  const int magnitude = negative ? -static_cast<int>(sample) - 1 : sample;
  const unsigned biased =
      static_cast<unsigned>(magnitude + kMuLawBias < kMuLawClip ? magnitude + kMuLawBias : kMuLawClip);
  const int exponent = std::bit_width(biased) - 1 - 7;
  // A false alarm: biased is at least kMuLawBias, so the exponent is 0 or more.
  // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
  const int mantissa = static_cast<int>((biased >> (exponent + 3)) & 0x0F);
  const int code = exponent * 16 + mantissa;
  return static_cast<uint8_t>(negative ? 0x7F - code : 0xFF - code);
}

int32_t LinearToMuLawBuffer(uint8_t* out, const int16_t* in, uint64_t input_bytes) {
  const uint64_t samples = input_bytes / 2;
  for (uint64_t i = 0; i < samples; ++i) out[i] = LinearToMuLaw(in[i]);
  return static_cast<int32_t>(samples);
}

uint8_t ALawToMuLaw(uint8_t code) {
  const uint8_t sign = code & kSignBit;
  // The A-law magnitude with its even bits restored: segment in bits 4 to 6, step in bits 0 to 3.
  const int d = (code & 0x7F) ^ kALawEvenBits;
  int r;
  if (d < 8) {
    r = 2 * d + 1;
  } else if (d < 24) {
    r = d + 8;
  } else if (d < 32) {
    r = d / 2 + 20;
  } else if (d < 45) {
    r = d + 4;
  } else if (d < 47) {
    r = d + 3;
  } else if (d < 63) {
    r = d + 2;
  } else if (d < 79) {
    r = d + 1;
  } else {
    r = d;
  }
  // mu-law carries its magnitude inverted.
  return static_cast<uint8_t>((sign != 0 ? 0xFF : 0x7F) ^ r);
}

int32_t ALawToMuLawBuffer(uint8_t* out, const uint8_t* in, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) out[i] = ALawToMuLaw(in[i]);
  return static_cast<int32_t>(count);
}
