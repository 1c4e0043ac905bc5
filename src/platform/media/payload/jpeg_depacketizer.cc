// Motion JPEG, RFC 2435: the scan data of each picture in fragments, with its headers rebuilt.
//
// Every packet starts with the main JPEG header (section 3.1):
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   | Type-specific |              Fragment Offset                  |
//   |      Type     |       Q       |     Width     |     Height    |   width and height in 8-pixel units
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//
// Types 64-127 add a restart marker header to every packet (section 3.1.7):
//
//   |       Restart Interval        |F|L|       Restart Count       |
//
// With Q 128-255 the first packet (offset 0) adds a quantisation table header (section 3.1.8), the tables
// following it, 64 bytes each (128 where the precision bit of the table is set):
//
//   |      MBZ      |   Precision   |             Length            |
//
// Then the fragment of the scan data. Types 0 and 1 (and 64, 65) are baseline YCbCr 4:2:2 and 4:2:0; others
// are dropped. The packet with the marker bit ends the picture.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/media/byte_reader.h"
#include "platform/media/payload/formats.h"
#include "platform/media/payload/jpeg_headers.h"
#include "platform/media/payload/unit_assembler.h"

namespace media {
namespace {

constexpr std::uint8_t kRestartTypes = 64;  // types 64-127 carry restart markers
constexpr std::uint8_t kFirstInBandQ = 128;
constexpr std::uint8_t kChangingTablesQ = 255;  // the tables may change with every picture
constexpr std::uint8_t kEoi[] = {0xFF, 0xD9};

// The main JPEG header and, for types 64-127, the restart marker header.
struct FragmentHeader {
  std::uint32_t offset = 0;
  std::uint8_t type = 0;
  std::uint8_t q = 0;
  std::uint8_t width = 0;  // 8-pixel units
  std::uint8_t height = 0;
  std::uint16_t restart_interval = 0;
};

std::optional<FragmentHeader> ReadFragmentHeader(ByteReader& reader) {
  FragmentHeader header;
  reader.Skip(1);  // type-specific: the field order of interlaced video, which the picture does not need
  header.offset = reader.ReadU24BE();
  header.type = reader.ReadU8();
  header.q = reader.ReadU8();
  header.width = reader.ReadU8();
  header.height = reader.ReadU8();
  if (header.type >= kRestartTypes && header.type < 128) {
    header.restart_interval = reader.ReadU16BE();
    reader.Skip(2);  // F, L and the restart count, for decoding a picture in pieces
  }
  if (!reader.ok()) return std::nullopt;
  return header;
}

class JpegDepacketizer final : public Depacketizer {
 public:
  void Push(const RtpPacket& packet, bool lost_before) override {
    if (lost_before) picture_.Drop();
    ByteReader reader(packet.payload);
    const auto header = ReadFragmentHeader(reader);
    if (!header) return picture_.Drop();
    if (header->offset == 0) {
      // A first fragment while a picture is in assembly: that picture lost its end.
      if (!Begin(packet, *header, reader)) return picture_.Drop();
    } else if (!picture_.active() || picture_.timestamp() != packet.timestamp ||
               header->offset != picture_.size() - header_bytes_) {
      return picture_.Drop();  // a gap: the picture is dropped, never patched together
    }
    if (!picture_.Append(reader.Rest())) return;
    if (packet.marker) Finish(packet);
  }

 private:
  // Starts a picture with its rebuilt headers; the reader is left at the scan data.
  bool Begin(const RtpPacket& packet, const FragmentHeader& header, ByteReader& reader) {
    const std::uint8_t type = header.type % kRestartTypes;
    if (header.type >= 128 || type > 1 || header.width == 0 || header.height == 0) return false;
    JpegPicture picture;
    picture.four_two_zero = type == 1;
    picture.width = static_cast<std::uint16_t>(header.width * 8);
    picture.height = static_cast<std::uint16_t>(header.height * 8);
    picture.restart_interval = header.restart_interval;
    if (header.q < kFirstInBandQ) {
      const auto tables = QuantizationTablesForQ(header.q);
      picture.luma = tables[0];
      picture.chroma = tables[1];
    } else if (!ReadTables(header.q, reader, picture)) {
      return false;
    }
    headers_.clear();
    AppendJpegHeaders(picture, headers_);
    header_bytes_ = headers_.size();
    picture_.Begin(packet.timestamp);
    return picture_.Append(headers_);
  }

  // The tables of a quantisation table header. A header of length 0 reuses the tables last sent with the same
  // Q (section 3.1.8); Q 255 announces tables that change with every picture, so none are reused for it.
  bool ReadTables(std::uint8_t q, ByteReader& reader, JpegPicture& picture) {
    reader.Skip(1);  // must be zero
    const std::uint8_t precision = reader.ReadU8();
    const std::size_t length = reader.ReadU16BE();
    ByteReader data(reader.ReadBytes(length));
    if (!reader.ok()) return false;  // a length beyond the packet: section 3.1.8 discards the packet
    if (length == 0) {
      if (q == kChangingTablesQ || cached_q_ != q) return false;
      picture.luma = cached_[0];
      picture.chroma = cached_[1];
      return true;
    }
    std::array<QuantizationTable, 2> tables;
    std::size_t count = 0;
    for (; count < tables.size() && data.Remaining() > 0; ++count) {
      QuantizationTable& table = tables[count];
      table.sixteen_bit = (precision >> count) & 1;
      for (std::uint16_t& entry : table.entries) entry = table.sixteen_bit ? data.ReadU16BE() : data.ReadU8();
    }
    if (!data.ok()) return false;
    // A single table serves all three components.
    if (count == 1) tables[1] = tables[0];
    picture.luma = tables[0];
    picture.chroma = tables[1];
    cached_ = tables;
    cached_q_ = q;
    return true;
  }

  void Finish(const RtpPacket& packet) {
    // The scan data need not end with the EOI marker; the picture must.
    if (picture_.size() == header_bytes_) return picture_.Drop();  // no scan data
    const std::span<const std::uint8_t> bytes = picture_.bytes();
    const bool ends_with_eoi =
        bytes.size() >= header_bytes_ + 2 && bytes[bytes.size() - 2] == kEoi[0] && bytes.back() == kEoi[1];
    if (!ends_with_eoi && !picture_.Append(kEoi)) return;  // at the bound: dropped
    Deliver(picture_, packet.extension, true);
  }

  UnitAssembler picture_{kMaxVideoUnitBytes};
  std::vector<std::uint8_t> headers_;  // rebuilt for each picture, in storage kept from picture to picture
  std::size_t header_bytes_ = 0;
  std::array<QuantizationTable, 2> cached_;
  std::optional<std::uint8_t> cached_q_;
};

}  // namespace

std::unique_ptr<Depacketizer> MakeJpegDepacketizer(const PayloadFormat&) {
  return std::make_unique<JpegDepacketizer>();
}

}  // namespace media
