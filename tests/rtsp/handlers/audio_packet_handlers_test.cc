/*
 * Checks the audio handlers that turn a received payload into what leaves the media buffer:
 * swapped nibbles for G726-32, mu-law for L16, PCMU and PCMA, and an AU header section in front of
 * AAC. A test loads the payload into the buffer and passes its length to ProcessPacket, which
 * rewrites the bytes in place and returns the new length, or 0 if the payload is dropped. The
 * format fields are read from the handler, before a packet for the defaults and after it for what
 * the packet changed.
 */
#include "rtsp/handlers/audio_packet_handlers.h"

#include <gtest/gtest.h>

#include <functional>

#include "rtsp/codecs/g711.h"
#include "rtsp/handlers/handler_test_util.h"

namespace corvane::test {
namespace {

std::unique_ptr<AudioMediaSessionPacketHandler> Make(const std::string& codec, MediaBuffer* buffer) {
  if (codec == "G726-32") return std::make_unique<G726_32AudioPacketHandler>(buffer);
  if (codec == "L16") return std::make_unique<L16AudioPacketHandler>(buffer);
  if (codec == "PCMU") return std::make_unique<PcmMuLawAudioPacketHandler>(buffer, false);
  if (codec == "PCMA") return std::make_unique<PcmMuLawAudioPacketHandler>(buffer, true);
  // Any name not matched above gets the AAC handler, which is how "MPEG4-GENERIC" reaches it.
  return std::make_unique<AACAudioPacketHandler>(buffer);
}

const char* const kCodecs[] = {"G726-32", "L16", "PCMU", "PCMA", "MPEG4-GENERIC"};

TEST(AudioPacketHandlersTest, EachClassDescribesItsFormat) {
  const struct {
    const char* codec;
    const char* description;
    std::uint32_t sub_type;
    bool format_changed;
  } cases[] = {
      {"G726-32", "G726-32", 5, true}, {"L16", "L16", 0, false},          {"PCMU", "PCM-MuLaw", 0, false},
      {"PCMA", "PCM-MuLaw", 0, false}, {"MPEG4-GENERIC", "AAC", 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    auto audio = MakeAudioBuffer();
    const auto handler = Make(c.codec, audio.get());
    EXPECT_EQ(handler->GetCodecId(), 9u);
    EXPECT_EQ(handler->description(), c.description);
    EXPECT_EQ(handler->sub_type(), c.sub_type);
    EXPECT_EQ(handler->format_changed(), c.format_changed);
    // These are the values before the first packet; the bit rate, for one, stays 0 until then.
    EXPECT_EQ(handler->sampling_rate(), 8000u);
    EXPECT_EQ(handler->samples_per_packet(), 1024u);
    EXPECT_EQ(handler->channels(), 1u);
    EXPECT_EQ(handler->bit_rate(), 0u);
  }
}

TEST(AudioPacketHandlersTest, PayloadsAreConvertedInPlace) {
  const struct {
    const char* codec;
    const char* payload;
    const char* out;
    // For L16 this is the payload length in bytes: 10 bytes give 10, although five codes leave.
    // G726-32 has two samples in a byte, so 4 bytes give 8, and AAC keeps its 1024. The 3-byte L16
    // payload yields one code, and its odd byte is left out.
    std::uint32_t samples_per_packet;
  } cases[] = {
      {"G726-32", "12 34 f0 0f", "21 43 0f f0", 8},
      // 0, -1, 32767, -32768 and 100, big-endian.
      {"L16", "00 00 ff ff 7f ff 80 00 00 64", "ff 7f 80 00 f2", 10},
      {"L16", "00 00 ff", "ff", 3},
      {"PCMU", "00 7f 80 ff", "00 7f 80 ff", 4},
      {"PCMA", "d5 55 80 aa", "fe 7e aa 80", 4},
      {"MPEG4-GENERIC", "de ad be ef", "00 10 00 20 de ad be ef", 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    auto audio = MakeAudioBuffer();
    const auto handler = Make(c.codec, audio.get());
    const std::uint32_t n = handler->ProcessPacket(Load(*audio, Hex(c.payload)), 0);
    EXPECT_EQ(ToHex(Head(*audio, n)), c.out);
    EXPECT_EQ(handler->samples_per_packet(), c.samples_per_packet);
  }
}

TEST(AudioPacketHandlersTest, G726KeepsItsRateAndCountsTwoSamplesAByte) {
  auto audio = MakeAudioBuffer();
  G726_32AudioPacketHandler handler(audio.get());
  EXPECT_EQ(handler.ProcessPacket(Load(*audio, Bytes(160, 0x12)), 0), 160u);
  EXPECT_EQ(handler.samples_per_packet(), 320u);
  EXPECT_EQ(handler.bit_rate(), 32000u);
  // Each byte has its two 4-bit samples swapped, so 0x12 becomes 0x21.
  EXPECT_EQ(Head(*audio, 160), Bytes(160, 0x21));
}

// Large L16 payloads are converted in pieces; every sample must still find its own code.
TEST(AudioPacketHandlersTest, L16ConvertsEverySampleOfTheLargestPayload) {
  auto audio = MakeAudioBuffer();
  L16AudioPacketHandler handler(audio.get());
  const std::uint32_t samples = 0x10000 / 2;
  Bytes payload;
  Bytes expected;
  for (std::uint32_t i = 0; i < samples; ++i) {
    // The product wraps at 32 bits and its upper half is taken, which spreads the samples over the
    // whole range. Neighbours differ, so a piece converted from the wrong place would show.
    const auto sample = static_cast<std::int16_t>(i * 2654435761u >> 16);
    payload.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
    payload.push_back(static_cast<std::uint8_t>(sample));
    expected.push_back(LinearToMuLaw(sample));
  }
  ASSERT_EQ(Load(*audio, payload), payload.size());
  ASSERT_EQ(handler.ProcessPacket(static_cast<std::uint32_t>(payload.size()), 0), samples);
  // Compared inside EXPECT_TRUE, so a failure does not print 32768 bytes.
  EXPECT_TRUE(Head(*audio, samples) == expected);
  EXPECT_EQ(handler.samples_per_packet(), payload.size());

  // A short packet after the largest one must not pick up anything left from it; a sample of 0 is
  // 0xFF in mu-law.
  EXPECT_EQ(handler.ProcessPacket(Load(*audio, Bytes(320, 0)), 0), 160u);
  EXPECT_EQ(Head(*audio, 160), Bytes(160, 0xFF));
  EXPECT_EQ(handler.samples_per_packet(), 320u);
}

TEST(AudioPacketHandlersTest, PcmaConvertsAllCodes) {
  auto audio = MakeAudioBuffer();
  PcmMuLawAudioPacketHandler handler(audio.get(), true);
  Bytes codes;
  for (int a = 0; a < 256; ++a) codes.push_back(static_cast<std::uint8_t>(a));
  ASSERT_EQ(handler.ProcessPacket(Load(*audio, codes), 0), 256u);
  for (int a = 0; a < 256; ++a) EXPECT_EQ(audio->GetData()[a], ALawToMuLaw(static_cast<std::uint8_t>(a))) << a;
}

// A change of more than 8 samples a packet is a new format; smaller ones are jitter of the camera.
TEST(AudioPacketHandlersTest, SamplesPerPacketFollowTheStreamAndOnlyBigChangesAreANewFormat) {
  const struct {
    std::uint32_t bytes;
    // Measured against the initial 1024, as each case has its own handler: 1016 and 1032 differ by
    // exactly 8 and pass as jitter, 1015 and 1033 differ by 9. The new count is stored in either
    // case.
    bool format_changed;
  } cases[] = {{1024, false}, {1020, false}, {1016, false}, {1032, false}, {1033, true}, {1015, true}, {160, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto audio = MakeAudioBuffer();
    PcmMuLawAudioPacketHandler handler(audio.get(), false);
    ASSERT_EQ(handler.ProcessPacket(Load(*audio, Bytes(c.bytes, 0x7F)), 0), c.bytes);
    EXPECT_EQ(handler.samples_per_packet(), c.bytes);
    EXPECT_EQ(handler.format_changed(), c.format_changed);
  }
}

TEST(AudioPacketHandlersTest, AacGetsOneAuHeaderWhileItsSizeFits) {
  const struct {
    std::uint32_t bytes;
    // 00 10 says that 16 bits of AU header follow: the size in 13 bits, then a 3-bit index of 0.
    // 100 bytes give 100 * 8 = 0x0320, and 8191 gives 0xFFF8, the largest that fits.
    const char* section;  // empty: dropped
  } cases[] = {
      {100, "00 10 03 20"},
      {1, "00 10 00 08"},
      {8191, "00 10 ff f8"},
      {8192, ""},  // AU-size has 13 bits
      {0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto audio = MakeAudioBuffer();
    AACAudioPacketHandler handler(audio.get());
    Bytes unit;
    // 13 is odd, so the pattern takes 256 steps to repeat, and a unit moved by the wrong distance
    // would not match.
    for (std::uint32_t i = 0; i < c.bytes; ++i) unit.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    const std::uint32_t n = handler.ProcessPacket(Load(*audio, unit), 0);
    if (*c.section == '\0') {
      EXPECT_EQ(n, 0u);
      continue;
    }
    ASSERT_EQ(n, c.bytes + 4);
    EXPECT_TRUE(Head(*audio, n) == Hex(c.section) + unit);
  }
}

// The audio buffer holds 1024 bytes at first; a unit that fills it makes it grow, and the unit survives.
TEST(AudioPacketHandlersTest, AacUnitThatFillsTheBufferSurvivesItsGrowth) {
  auto audio = MakeAudioBuffer();
  AACAudioPacketHandler handler(audio.get());
  // 1023 bytes still fit the first 1024, but the four header bytes make 1027. The unit has to move
  // back by four bytes and into larger storage without losing any.
  const Bytes unit(1023, 0xA7);
  ASSERT_EQ(Load(*audio, unit), 1023u);
  ASSERT_EQ(audio->GetCapacity(), 1024u);
  ASSERT_EQ(handler.ProcessPacket(1023, 0), 1027u);
  EXPECT_GT(audio->GetCapacity(), 1024u);
  EXPECT_TRUE(Head(*audio, 1027) == Hex("00 10 1f f8") + unit);
}

TEST(AudioPacketHandlersTest, APayloadTheBufferDoesNotHoldIsNotRead) {
  for (const char* codec : kCodecs) {
    SCOPED_TRACE(codec);
    auto audio = MakeAudioBuffer();
    const auto handler = Make(codec, audio.get());
    EXPECT_EQ(handler->ProcessPacket(100, 0), 0u) << "no storage yet";
    Load(*audio, Bytes(16, 0x55));
    // A length one past the capacity is refused before anything is read, and the handler's state
    // and the buffer stay as they were.
    EXPECT_EQ(handler->ProcessPacket(audio->GetCapacity() + 1, 0), 0u);
    EXPECT_EQ(handler->samples_per_packet(), 1024u);
    EXPECT_EQ(audio->GetCapacity(), 1024u) << "nothing grew";
  }
}

}  // namespace
}  // namespace corvane::test
