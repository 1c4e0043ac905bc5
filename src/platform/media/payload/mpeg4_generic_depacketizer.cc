// MPEG-4 elementary streams, RFC 3640 (for cameras: AAC audio in the AAC-hbr or AAC-lbr mode).
//
// A payload has three sections (section 3.2):
//
//   | AU-headers-length (16) | AU-header | AU-header | ... | pad to a byte |    AU Header Section, 3.2.1
//   | auxiliary-data-size | auxiliary data | pad to a byte |                   Auxiliary Section, 3.2.2
//   | AU | AU | ...   or one fragment of an AU |                                Access Unit Data Section, 3.2.3
//
//   AU-header, each field as long as its fmtp parameter says (absent at length 0), bits in this order:
//   | AU-size | AU-Index (first) or AU-Index-delta | CTS-flag | CTS-delta | DTS-flag | DTS-delta | RAP-flag |
//   | Stream-state |
//
// The header section is left out when every field has length 0. An AU too large for one packet travels in
// several, each with one AU-header giving the size of the whole AU; the last is marked (section 3.2.3).
// AUs are handed out in packet order, each with its packet's timestamp: interleaving is not undone.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/media/byte_reader.h"
#include "platform/media/payload/formats.h"
#include "platform/media/payload/unit_assembler.h"
#include "platform/media/rtsp/text.h"
#include "platform/media/sdp/format_parameters.h"

namespace media {
namespace {

struct AuHeaderLayout {
  std::uint32_t size_length = 0;
  std::uint32_t index_length = 0;
  std::uint32_t index_delta_length = 0;
  std::uint32_t cts_delta_length = 0;
  std::uint32_t dts_delta_length = 0;
  std::uint32_t random_access_indication = 0;  // 0 or 1: the RAP-flag's length
  std::uint32_t stream_state_indication = 0;
  std::uint32_t auxiliary_data_size_length = 0;

  bool HasHeaders() const {
    return size_length + index_length + index_delta_length + cts_delta_length + dts_delta_length +
               random_access_indication + stream_state_indication !=
           0;
  }
};

// The lengths that a mode fixes (section 3.3), taken when the fmtp leaves them out.
struct ModeRow {
  std::string_view mode;
  std::uint32_t size_length, index_length, index_delta_length;
};
constexpr ModeRow kModes[] = {
    {"AAC-lbr", 6, 2, 2},   // section 3.3.5
    {"AAC-hbr", 13, 3, 3},  // section 3.3.6
};

constexpr std::size_t BytesFor(std::size_t bits) { return (bits + 7) / 8; }

class Mpeg4GenericDepacketizer final : public Depacketizer {
 public:
  explicit Mpeg4GenericDepacketizer(const AuHeaderLayout& layout) : layout_(layout) {}

  void Push(const RtpPacket& packet, bool lost_before) override {
    if (lost_before) {
      fragmented_.Drop();
      at_boundary_ = false;
    }
    Unpack(packet);
    at_boundary_ = packet.marker;
  }

 private:
  static constexpr std::size_t kMaxAusPerPacket = 256;

  void Unpack(const RtpPacket& packet) {
    std::uint32_t sizes[kMaxAusPerPacket];
    std::size_t count = 0;
    ByteReader reader(packet.payload);
    if (layout_.HasHeaders()) {
      const std::size_t header_bits = reader.ReadU16BE();
      BitReader headers(reader.ReadBytes(BytesFor(header_bits)));
      if (!reader.ok()) return fragmented_.Drop();
      const std::size_t padding_bits = headers.BitsRemaining() - header_bits;
      while (headers.BitsRemaining() > padding_bits) {
        const std::uint32_t size = ReadAuHeader(headers, count == 0);
        if (!headers.ok() || headers.BitsRemaining() < padding_bits || count == kMaxAusPerPacket) {
          return fragmented_.Drop();
        }
        sizes[count++] = size;
      }
    }
    if (layout_.auxiliary_data_size_length != 0) {
      BitReader auxiliary(reader.Rest());
      const std::size_t bits = auxiliary.ReadBits(layout_.auxiliary_data_size_length);
      reader.Skip(BytesFor(layout_.auxiliary_data_size_length + bits));
    }
    if (!reader.ok()) return fragmented_.Drop();
    std::span<const std::uint8_t> data = reader.Rest();
    // Without an AU-size, the data section is one AU.
    if (layout_.size_length == 0) {
      sizes[0] = static_cast<std::uint32_t>(data.size());
      count = 1;
    }
    if (count == 1 && sizes[0] > data.size()) return Fragment(packet, sizes[0], data);

    fragmented_.Drop();
    ByteReader aus(data);
    for (std::size_t i = 0; i < count; ++i) {
      const auto au = aus.ReadBytes(sizes[i]);
      if (!aus.ok()) break;  // cut short: the AUs before it are whole
      Deliver(packet, {}, au, true);
    }
  }

  // The AU-size of the next AU-header; the other fields are read past.
  std::uint32_t ReadAuHeader(BitReader& headers, bool first) const {
    const std::uint32_t size = headers.ReadBits(layout_.size_length);
    headers.SkipBits(first ? layout_.index_length : layout_.index_delta_length);
    for (const std::uint32_t delta_length : {layout_.cts_delta_length, layout_.dts_delta_length}) {
      if (delta_length != 0 && headers.ReadBit()) headers.SkipBits(delta_length);
    }
    headers.SkipBits(layout_.random_access_indication);
    headers.SkipBits(layout_.stream_state_indication);
    return size;
  }

  void Fragment(const RtpPacket& packet, std::uint32_t au_size, std::span<const std::uint8_t> data) {
    const bool continues =
        fragmented_.active() && fragmented_.timestamp() == packet.timestamp && au_size == fragmented_size_;
    if (!continues) {
      // A first fragment follows a marked packet; anything else is the rest of an AU whose start was lost.
      fragmented_.Drop();
      if (!at_boundary_ || au_size > kMaxAudioUnitBytes) return;
      fragmented_.Begin(packet.timestamp);
      fragmented_size_ = au_size;
    }
    if (data.size() > fragmented_size_ - fragmented_.size() || !fragmented_.Append(data)) {
      return fragmented_.Drop();
    }
    if (fragmented_.size() == fragmented_size_) {
      Deliver(fragmented_, packet.extension, true);
    } else if (packet.marker) {
      fragmented_.Drop();  // marked as the last fragment, yet short of the size
    }
  }

  AuHeaderLayout layout_;
  UnitAssembler fragmented_{kMaxAudioUnitBytes};
  std::uint32_t fragmented_size_ = 0;
  bool at_boundary_ = true;  // the previous packet was marked, and none was lost since
};

}  // namespace

std::unique_ptr<Depacketizer> MakeMpeg4GenericDepacketizer(const PayloadFormat& format) {
  const FormatParameters parameters(format.fmtp);
  AuHeaderLayout layout;
  if (const std::string* mode = parameters.Find("mode")) {
    for (const ModeRow& row : kModes) {
      if (!EqualsIgnoreCase(*mode, row.mode)) continue;
      layout.size_length = row.size_length;
      layout.index_length = row.index_length;
      layout.index_delta_length = row.index_delta_length;
    }
  }
  struct Field {
    std::string_view name;
    std::uint32_t AuHeaderLayout::*length;
    std::uint32_t max;
  };
  static constexpr Field kFields[] = {
      {"sizelength", &AuHeaderLayout::size_length, 32},
      {"indexlength", &AuHeaderLayout::index_length, 32},
      {"indexdeltalength", &AuHeaderLayout::index_delta_length, 32},
      {"ctsdeltalength", &AuHeaderLayout::cts_delta_length, 32},
      {"dtsdeltalength", &AuHeaderLayout::dts_delta_length, 32},
      {"randomaccessindication", &AuHeaderLayout::random_access_indication, 1},
      {"streamstateindication", &AuHeaderLayout::stream_state_indication, 32},
      {"auxiliarydatasizelength", &AuHeaderLayout::auxiliary_data_size_length, 32},
  };
  for (const Field& field : kFields) {
    const std::string* text = parameters.Find(field.name);
    if (text == nullptr) continue;
    const auto value = ParseDecimal<std::uint32_t>(*text);
    if (!value || *value > field.max) return nullptr;  // a layout that cannot be read
    layout.*field.length = *value;
  }
  return std::make_unique<Mpeg4GenericDepacketizer>(layout);
}

}  // namespace media
