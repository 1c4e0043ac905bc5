// H.265 video, RFC 7798: single NAL units, aggregation packets and fragmentation units.
//
// Every payload starts with a payload header laid out as a NAL unit header (section 1.1.4):
//
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |F|   Type    |  LayerId  | TID |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//
//   Type 0-47   single NAL unit (section 4.4.1):
//               | PayloadHdr | [DONL (16)] | rest of the NAL unit |
//   Type 48     aggregation packet, AP (section 4.4.2):
//               | PayloadHdr | [DONL (16)] | size (16) | NAL unit | [DOND (8)] | size (16) | NAL unit | ...
//   Type 49     fragmentation unit, FU (section 4.4.3):
//               | PayloadHdr | FU header |S|E| FuType | | [DONL (16), first fragment only] | fragment |
//               The NAL unit's header is the payload header with FuType as its type.
//   Type 50     PACI (section 4.4.4): dropped, like the reserved types 51-63.
//
// The decoding-order fields in brackets are present exactly when sprop-max-don-diff is above 0 (section 7.1).
// They are skipped: the units are handed out in transmission order.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/byte_reader.h"
#include "platform/media/payload/formats.h"
#include "platform/media/payload/nal_depacketizer.h"
#include "platform/media/sdp/format_parameters.h"

namespace media {
namespace {

enum NalType : std::uint8_t { kAggregation = 48, kFragmentation = 49 };

constexpr std::size_t kHeaderBytes = 2;
constexpr std::size_t kDonlBytes = 2;
constexpr std::size_t kDondBytes = 1;
constexpr std::uint8_t kFuStart = 0x80;
constexpr std::uint8_t kFuEnd = 0x40;
constexpr std::uint8_t kTypeMask = 0x3F;
constexpr std::uint8_t kForbiddenAndLayerBit = 0x81;  // the bits of the first header byte around the type

class H265Depacketizer final : public NalDepacketizer {
 public:
  explicit H265Depacketizer(bool with_don) : don_bytes_(with_don ? kDonlBytes : 0) {}

 private:
  void Unpack(const RtpPacket& packet) override {
    if (packet.payload.size() < kHeaderBytes) return;
    const std::uint8_t type = (packet.payload[0] >> 1) & kTypeMask;
    if (type < kAggregation) return UnpackSingle(packet);
    if (type == kAggregation) return UnpackAggregation(packet);
    if (type == kFragmentation) return UnpackFragment(packet);
  }

  void UnpackSingle(const RtpPacket& packet) {
    ByteReader reader(packet.payload);
    const auto header = reader.ReadBytes(kHeaderBytes);
    reader.Skip(don_bytes_);
    if (!reader.ok()) return;
    WholeNal(packet, header, reader.Rest(), true);
  }

  void UnpackAggregation(const RtpPacket& packet) {
    aggregated_.clear();
    ByteReader reader(packet.payload.subspan(kHeaderBytes));
    // A DONL before the first unit, a DOND before each later one.
    reader.Skip(don_bytes_);
    while (reader.Remaining() > 0) {
      if (!aggregated_.empty() && don_bytes_ != 0) reader.Skip(kDondBytes);
      const std::size_t size = reader.ReadU16BE();
      if (size == 0) break;  // zero padding after the last unit, as in H.264 aggregates
      const auto nal = reader.ReadBytes(size);
      if (!reader.ok() || size < kHeaderBytes) break;  // cut short: the units before it are whole
      aggregated_.push_back(nal);
    }
    WholeNals(packet, aggregated_);
  }

  void UnpackFragment(const RtpPacket& packet) {
    ByteReader reader(packet.payload);
    const auto payload_header = reader.ReadBytes(kHeaderBytes);
    const std::uint8_t fu_header = reader.ReadU8();
    const bool start = fu_header & kFuStart;
    if (start) reader.Skip(don_bytes_);
    if (!reader.ok()) return;
    const std::uint8_t header[] = {
        static_cast<std::uint8_t>((payload_header[0] & kForbiddenAndLayerBit) | ((fu_header & kTypeMask) << 1)),
        payload_header[1]};
    Fragment(packet, start, fu_header & kFuEnd, header, reader.Rest());
  }

  std::size_t don_bytes_;
};

}  // namespace

std::unique_ptr<Depacketizer> MakeH265Depacketizer(const PayloadFormat& format) {
  return std::make_unique<H265Depacketizer>(FormatParameters(format.fmtp).Number("sprop-max-don-diff").value_or(0) > 0);
}

}  // namespace media
