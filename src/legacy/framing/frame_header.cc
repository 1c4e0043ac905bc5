#include "legacy/framing/frame_header.h"

#include <cstring>

#include "platform/media/byte_reader.h"

namespace corvane::legacy {
namespace {

constexpr std::uint32_t kHighInputsPresent = 1u << 9;

struct CodecTag {
  std::uint32_t codec;
  std::string_view tag;
};
constexpr CodecTag kVideoTags[] = {{kCodecJpeg, "JPEG"}, {kCodecMpeg4, "MP4V"}, {kCodecH264, "H264"}};
constexpr CodecTag kAudioTags[] = {{kAudioCodecPcmu, "PCMU"}};

template <std::size_t N>
std::string_view TagOf(const CodecTag (&table)[N], std::uint32_t codec) {
  for (const CodecTag& row : table)
    if (row.codec == codec) return row.tag;
  return {};
}

}  // namespace

std::string_view FrameHeader::TagText() const {
  const void* nul = std::memchr(tag, '\0', sizeof tag);
  return {tag, nul == nullptr ? sizeof tag : static_cast<std::size_t>(static_cast<const char*>(nul) - tag)};
}

bool FrameHeader::InputLevel(std::uint32_t n) const {
  if (n < 4) return (flags >> (24 + n) & 1u) != 0;
  if (n < 8) return (flags & kHighInputsPresent) != 0 && (flags >> (5 + n - 4) & 1u) != 0;
  return false;
}

std::optional<FrameHeader> ReadFrameHeader(std::span<const std::uint8_t> bytes) {
  media::ByteReader reader(bytes);
  FrameHeader header;
  header.length = reader.ReadU32BE();
  const std::string_view tag = reader.ReadText(sizeof header.tag);
  header.flags = reader.ReadU32BE();
  header.flags2 = reader.ReadU8();
  header.seconds = reader.ReadU32BE();
  header.milliseconds = reader.ReadU16BE();
  const std::uint8_t words = reader.ReadU8();
  header.extension = reader.ReadBytes(std::size_t{words} * kExtensionWordSize);
  if (!reader.ok()) return std::nullopt;
  std::memcpy(header.tag, tag.data(), sizeof header.tag);
  return header;
}

std::string_view VideoCodecTag(std::uint32_t codec) { return TagOf(kVideoTags, codec); }
std::string_view AudioCodecTag(std::uint32_t codec) { return TagOf(kAudioTags, codec); }

}  // namespace corvane::legacy
