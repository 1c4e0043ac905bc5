// H.264 video, RFC 6184, non-interleaved mode: single NAL units, STAP-A and FU-A.
//
// The first byte of every payload is a NAL unit header whose type says how the payload is packed:
//
//   +-+-+-+-+-+-+-+-+
//   |F|NRI|  Type   |
//   +-+-+-+-+-+-+-+-+
//
//   Type 1-23   single NAL unit (section 5.6): the payload is the NAL unit.
//   Type 24     STAP-A (section 5.7.1):
//               | STAP-A header | NAL unit size (16) | NAL unit | NAL unit size (16) | NAL unit | ...
//   Type 28     FU-A (section 5.8):
//               | FU indicator (F, NRI, 28) | FU header |S|E|R| Type | | fragment of the NAL unit ...
//               The NAL unit's header is F and NRI of the indicator with the type of the FU header.
//
// The other types belong to the interleaved mode (packetization-mode=2, not supported) or are reserved; their
// packets are dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/byte_reader.h"
#include "platform/media/payload/formats.h"
#include "platform/media/payload/nal_depacketizer.h"
#include "platform/media/sdp/format_parameters.h"

namespace media {
namespace {

enum NalType : std::uint8_t { kStapA = 24, kFuA = 28 };

constexpr std::uint8_t kTypeMask = 0x1F;
constexpr std::uint8_t kForbiddenAndNri = 0xE0;
constexpr std::uint8_t kFuStart = 0x80;
constexpr std::uint8_t kFuEnd = 0x40;

class H264Depacketizer final : public NalDepacketizer {
  void Unpack(const RtpPacket& packet) override {
    if (packet.payload.empty()) return;
    const std::uint8_t type = packet.payload[0] & kTypeMask;
    if (type >= 1 && type <= 23) return WholeNal(packet, {}, packet.payload, true);
    if (type == kStapA) return UnpackStapA(packet);
    if (type == kFuA) return UnpackFuA(packet);
  }

  void UnpackStapA(const RtpPacket& packet) {
    aggregated_.clear();
    ByteReader reader(packet.payload.subspan(1));
    while (reader.Remaining() > 0) {
      const std::size_t size = reader.ReadU16BE();
      // Some cameras pad the aggregate with zero bytes: a zero size ends it.
      if (size == 0) break;
      const auto nal = reader.ReadBytes(size);
      if (!reader.ok()) break;  // cut short: the units before it are whole
      aggregated_.push_back(nal);
    }
    WholeNals(packet, aggregated_);
  }

  void UnpackFuA(const RtpPacket& packet) {
    ByteReader reader(packet.payload);
    const std::uint8_t indicator = reader.ReadU8();
    const std::uint8_t fu_header = reader.ReadU8();
    if (!reader.ok()) return;
    const std::uint8_t header[] = {static_cast<std::uint8_t>((indicator & kForbiddenAndNri) | (fu_header & kTypeMask))};
    Fragment(packet, fu_header & kFuStart, fu_header & kFuEnd, header, reader.Rest());
  }
};

}  // namespace

std::unique_ptr<Depacketizer> MakeH264Depacketizer(const PayloadFormat& format) {
  // Modes 0 and 1 send NAL units in decoding order; mode 2 (interleaved) would need a de-interleaving buffer.
  if (FormatParameters(format.fmtp).Number("packetization-mode").value_or(0) > 1) return nullptr;
  return std::make_unique<H264Depacketizer>();
}

}  // namespace media
