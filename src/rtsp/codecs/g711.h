// G.711 conversions for the audio handlers: every PCM stream reaches the host as mu-law. 16-bit linear
// samples (L16 streams) and A-law codes (PCMA streams) are converted one sample at a time or a buffer at a
// time. Pure functions.
#ifndef CORVANE_RTSP_CODECS_G711_H_
#define CORVANE_RTSP_CODECS_G711_H_

#include <cstdint>

// The 16-bit mu-law encoding with bias 132: 0 gives 0xFF, -1 gives 0x7F, 32767 gives 0x80, -32768 0x00.
uint8_t LinearToMuLaw(int16_t sample);
// Converts input_bytes / 2 samples (an odd last byte is ignored) and returns that count.
int32_t LinearToMuLawBuffer(uint8_t* out, const int16_t* in, uint64_t input_bytes);

// A-law to mu-law on the code words themselves, by segment arithmetic.
uint8_t ALawToMuLaw(uint8_t code);
// Converts `count` codes and returns `count`; `out` may equal `in`.
int32_t ALawToMuLawBuffer(uint8_t* out, const uint8_t* in, uint64_t count);

#endif  // CORVANE_RTSP_CODECS_G711_H_
