/*
 * Holds what the formats share: the queue of finished units and the choice of format. A format's
 * Push hands each unit to Deliver, which checks its size and copies it into ready_, and Pop takes
 * units out oldest first. CreateDepacketizer looks the encoding name up in a table of factories
 * and falls back on the media type.
 */
#include "platform/media/payload/depacketizer.h"

#include <utility>

#include "platform/media/payload/formats.h"
#include "platform/media/payload/unit_assembler.h"
#include "platform/media/rtsp/text.h"

namespace media {
namespace {

struct FormatRow {
  std::string_view codec;
  std::unique_ptr<Depacketizer> (*make)(const PayloadFormat&);
};

constexpr FormatRow kFormats[] = {
    {"H264", MakeH264Depacketizer},
    {"H265", MakeH265Depacketizer},
    {"JPEG", MakeJpegDepacketizer},
    {"MP4V-ES", MakeMp4vEsDepacketizer},
    {"MPEG4-GENERIC", MakeMpeg4GenericDepacketizer},
    {"PCMU", MakeSampleBlockDepacketizer},
    {"PCMA", MakeSampleBlockDepacketizer},
    {"L16", MakeSampleBlockDepacketizer},
    {"G726-32", MakeSampleBlockDepacketizer},
};

}  // namespace

std::optional<MediaUnit> Depacketizer::Pop() {
  if (ready_.empty()) return std::nullopt;
  // The views must be taken before pop_front, while the front is still this unit.
  const MediaUnit unit{ready_.front_data(), ready_.front().rtp_timestamp, ready_.front_extension(),
                       ready_.front().end_of_access_unit};
  ready_.pop_front();
  return unit;
}

void Depacketizer::Deliver(std::uint32_t rtp_timestamp, std::span<const std::uint8_t> head,
                           std::span<const std::uint8_t> body, std::span<const std::uint8_t> extension,
                           bool end_of_access_unit) {
  const std::size_t size = head.size() + body.size();
  if (size == 0 || size > kMaxUnitBytes) return;
  ready_.push({rtp_timestamp, end_of_access_unit}, head, body, extension);
}

void Depacketizer::Deliver(UnitAssembler& assembled, std::span<const std::uint8_t> extension, bool end_of_access_unit) {
  Deliver(assembled.timestamp(), {}, assembled.bytes(), extension, end_of_access_unit);
  // Comes after the copy, because bytes() views the assembler's storage. It also runs when the
  // size check refused the unit, so the assembler never keeps it.
  assembled.Drop();
}

std::unique_ptr<Depacketizer> CreateDepacketizer(const PayloadFormat& format) {
  for (const FormatRow& row : kFormats) {
    // Encoding names are case-insensitive (RFC 4855 section 3).
    if (EqualsIgnoreCase(row.codec, format.codec)) return row.make(format);
  }
  // Tested after the table, so a known encoding name wins over the media type.
  if (format.media == "application" || format.media == "metadata" || format.media == "text") {
    return MakeMetadataDepacketizer(format);
  }
  return nullptr;
}

}  // namespace media
