#include "platform/media/payload/depacketizer.h"

#include <utility>

#include "platform/media/payload/formats.h"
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
  MediaUnit unit = std::move(ready_.front());
  ready_.pop_front();
  return unit;
}

void Depacketizer::Deliver(MediaUnit unit) {
  if (unit.data.empty() || unit.data.size() > kMaxUnitBytes) return;
  if (ready_.size() == kMaxQueuedUnits) ready_.pop_front();
  ready_.push_back(std::move(unit));
}

std::unique_ptr<Depacketizer> CreateDepacketizer(const PayloadFormat& format) {
  for (const FormatRow& row : kFormats) {
    // Encoding names are case-insensitive (RFC 4855 section 3).
    if (EqualsIgnoreCase(row.codec, format.codec)) return row.make(format);
  }
  if (format.media == "application" || format.media == "metadata" || format.media == "text") {
    return MakeMetadataDepacketizer(format);
  }
  return nullptr;
}

}  // namespace media
