// RTP packets for one payload format, which the first byte chooses. The rest of the input is a sequence of
// packets, each led by a 16-bit length and a byte of flags (bit 0: a packet was lost before it).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/media/byte_reader.h"
#include "platform/media/payload/depacketizer.h"

namespace {

struct Format {
  const char* media;
  const char* codec;
  const char* fmtp;
};

constexpr Format kFormats[] = {
    {"video", "H264", "packetization-mode=1"},
    {"video", "H265", ""},
    {"video", "H265", "sprop-max-don-diff=2"},
    {"video", "JPEG", ""},
    {"video", "MP4V-ES", "config=000001B0"},
    {"audio", "MPEG4-GENERIC", "mode=AAC-hbr;sizelength=13;indexlength=3;indexdeltalength=3"},
    {"audio", "MPEG4-GENERIC", "mode=AAC-lbr;sizelength=6;indexlength=2;indexdeltalength=2"},
    {"audio", "PCMU", ""},
    {"audio", "L16", ""},
    {"audio", "G726-32", ""},
    {"application", "VND.ONVIF.METADATA", ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const Format& chosen = kFormats[data[0] % std::size(kFormats)];
  media::PayloadFormat format;
  format.media = chosen.media;
  format.codec = chosen.codec;
  format.fmtp = chosen.fmtp;
  auto depacketizer = media::CreateDepacketizer(format);
  if (!depacketizer) return 0;
  media::ByteReader input(std::span<const std::uint8_t>(data + 1, size - 1));
  while (input.Remaining() >= 3) {
    const std::uint16_t length = input.ReadU16BE();
    const bool lost = (input.ReadU8() & 1) != 0;
    const std::span<const std::uint8_t> bytes = input.ReadBytes(std::min<std::size_t>(length, input.Remaining()));
    if (auto packet = media::ParseRtpPacket(bytes)) depacketizer->Push(*packet, lost);
    while (depacketizer->Pop()) {
    }
  }
  return 0;
}
