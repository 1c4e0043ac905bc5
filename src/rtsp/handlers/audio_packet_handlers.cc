#include "rtsp/handlers/audio_packet_handlers.h"

#include <algorithm>

#include "rtsp/codecs/g711.h"
#include "rtsp/handlers/payload_prefix.h"

namespace {

constexpr std::uint32_t SubType(AudioSubType type) { return static_cast<std::uint32_t>(type); }

}  // namespace

G726_32AudioPacketHandler::G726_32AudioPacketHandler(MediaBuffer* source)
    : AudioMediaSessionPacketHandler(source, "G726-32") {
  sub_type_ = SubType(AudioSubType::kG726);
  format_changed_ = 1;
}

std::uint32_t G726_32AudioPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t) {
  std::uint8_t* payload = PayloadOf(length);
  if (payload == nullptr) return 0;
  // With two code words a byte, moving the first to the low half is exchanging the halves.
  for (std::uint8_t* byte = payload; byte != payload + length; ++byte) {
    *byte = static_cast<std::uint8_t>(*byte << 4 | *byte >> 4);
  }
  SetSamplesPerPacket(length * 2);
  bit_rate_ = kBitRate;
  return length;
}

L16AudioPacketHandler::L16AudioPacketHandler(MediaBuffer* source) : AudioMediaSessionPacketHandler(source, "L16") {}

void L16AudioPacketHandler::SwapSamples(const std::uint8_t* network_order, std::int16_t* samples, std::uint32_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(network_order[2 * i] << 8 | network_order[2 * i + 1]);
  }
}

std::uint32_t L16AudioPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t) {
  std::uint8_t* payload = PayloadOf(length);
  if (payload == nullptr) return 0;
  SetSamplesPerPacket(length);
  const std::uint32_t samples = length / 2;
  // The mu-law byte of sample i goes to byte i, which was read with an earlier sample, so converting piece by
  // piece from the front never overwrites a sample not yet read.
  for (std::uint32_t done = 0; done < samples;) {
    const std::uint32_t piece = std::min(samples - done, kScratchSamples);
    SwapSamples(payload + std::size_t{2} * done, scratch_.data(), piece);
    LinearToMuLawBuffer(payload + done, scratch_.data(), std::uint64_t{2} * piece);
    done += piece;
  }
  return samples;
}

PcmMuLawAudioPacketHandler::PcmMuLawAudioPacketHandler(MediaBuffer* source, bool from_alaw)
    : AudioMediaSessionPacketHandler(source, "PCM-MuLaw"), from_alaw_(from_alaw) {}

std::uint32_t PcmMuLawAudioPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t) {
  std::uint8_t* payload = PayloadOf(length);
  if (payload == nullptr) return 0;
  if (from_alaw_) ALawToMuLawBuffer(payload, payload, length);
  if (sub_type_ != SubType(AudioSubType::kPcm)) {
    sub_type_ = SubType(AudioSubType::kPcm);
    format_changed_ = 1;
  }
  SetSamplesPerPacket(length);
  return length;
}

AACAudioPacketHandler::AACAudioPacketHandler(MediaBuffer* source) : AudioMediaSessionPacketHandler(source, "AAC") {
  sub_type_ = SubType(AudioSubType::kAac);
  format_changed_ = 1;
}

std::uint32_t AACAudioPacketHandler::ProcessPacket(std::uint32_t length, std::uint64_t) {
  if (length == 0 || length > kMaxAccessUnitBytes || PayloadOf(length) == nullptr) return 0;
  //   AU-headers-length (16 bits)   AU-header: AU-size (13)  AU-Index (3)
  //   00 10                         length << 3
  const auto au_header = static_cast<std::uint16_t>(length << 3);
  const std::uint8_t section[] = {0x00, 0x10, static_cast<std::uint8_t>(au_header >> 8),
                                  static_cast<std::uint8_t>(au_header)};
  return PrependToPayload(*source_, length, section);
}
