// The handlers of a camera's audio subsession. Each prepares one payload at a time, in place in the driver's
// audio buffer, and returns the number of bytes to hand on: G.726 code words are repacked, 16-bit linear PCM
// and A-law become mu-law, mu-law passes as it is, and AAC access units get their AU-header section back.
// All of them report the one audio handler codec code, so the host receives all audio under one format.
//
// The driver owns the source buffer; the handlers run on the processing-loop thread.
#ifndef CORVANE_RTSP_HANDLERS_AUDIO_PACKET_HANDLERS_H_
#define CORVANE_RTSP_HANDLERS_AUDIO_PACKET_HANDLERS_H_

#include <array>
#include <cstdint>

#include "rtsp/handlers/packet_handler.h"

// The audio sub-type that the host reads with the format.
enum class AudioSubType : std::uint32_t { kPcm = 0, kAac = 4, kG726 = 5 };

// "G726-32": 4-bit code words arrive first word in the high half of each byte (the AAL2 packing) and leave
// first word in the low half (RFC 3551 section 4.5.4).
class G726_32AudioPacketHandler : public AudioMediaSessionPacketHandler {
 public:
  static constexpr std::uint32_t kBitRate = 32000;

  explicit G726_32AudioPacketHandler(MediaBuffer* source);
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;
};

// "L16": big-endian 16-bit samples, handed on as one mu-law byte each.
class L16AudioPacketHandler : public AudioMediaSessionPacketHandler {
 public:
  explicit L16AudioPacketHandler(MediaBuffer* source);
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;

  // Reads `count` samples in network order into host order.
  static void SwapSamples(const std::uint8_t* network_order, std::int16_t* samples, std::uint32_t count);

 private:
  // Samples are converted this many at a time; a payload may hold more (up to the audio buffer's 64 KiB).
  static constexpr std::uint32_t kScratchSamples = 4096;
  std::array<std::int16_t, kScratchSamples> scratch_{};
};

// "PCMU" and "PCMA": one mu-law byte a sample, A-law converted on the way.
class PcmMuLawAudioPacketHandler : public AudioMediaSessionPacketHandler {
 public:
  PcmMuLawAudioPacketHandler(MediaBuffer* source, bool from_alaw);
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;

 private:
  const bool from_alaw_;
};

// "MPEG4-GENERIC": each payload is one AAC access unit, to which the handler puts back the AU-header section
// of RFC 3640 in the AAC-hbr layout (section 3.3.6: AU-size of 13 bits, AU-Index of 3), for one unit.
class AACAudioPacketHandler : public AudioMediaSessionPacketHandler {
 public:
  // The largest unit that the 13-bit AU-size can describe; a larger one is dropped.
  static constexpr std::uint32_t kMaxAccessUnitBytes = 8191;

  explicit AACAudioPacketHandler(MediaBuffer* source);
  std::uint32_t ProcessPacket(std::uint32_t length, std::uint64_t time) override;
};

#endif  // CORVANE_RTSP_HANDLERS_AUDIO_PACKET_HANDLERS_H_
