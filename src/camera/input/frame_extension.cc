// The reader of the camera's extension words: the bit block, then the tagged items.
#include "camera/input/frame_extension.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "platform/media/byte_reader.h"

namespace corvane {
namespace {

using Words = std::span<const std::uint8_t>;

constexpr int kWindowEntries = 3;
constexpr unsigned kWindowEntryBits = 48;  // the triggered flag and 47 bits that are not read

constexpr std::size_t kItem11RecordOffset = 3;  // tag, length, one byte
constexpr std::size_t kItem11RecordSize = 10;
constexpr std::size_t kItem14RecordOffset = 3;  // tag, length, count
constexpr std::size_t kItem14RecordSize = 18;
constexpr std::size_t kUncounted = std::numeric_limits<std::size_t>::max();  // 0x11 items carry no count
constexpr std::uint8_t kRecordTriggered = 0x80;                              // in byte 1 of a window record

enum Tag : std::uint8_t {
  kPadding = 0x00,
  kSkipped10 = 0x10,  // 0x10, 0x13, 0x17, 0x18: an unsigned length, skipped
  kSkipped13 = 0x13,
  kSkipped17 = 0x17,
  kSkipped18 = 0x18,
  kWindows10 = 0x11,  // 10-byte window records up to the item's end
  kWindows18 = 0x14,  // a count of 18-byte window records
  kDescribed = 0x15,  // sized by a length descriptor
  kSignedLength = 0x16,
  kEventOff = 0xE0,
  kEventOn = 0xE1,
  kNone = 0xE2,
};

struct BitBlock {
  std::uint8_t motion = 0;
  std::optional<std::uint8_t> videoLoss;  // empty when the words end inside the block
  std::size_t itemsStart = 0;
};

BitBlock ReadBitBlock(Words words) {
  BitBlock block;
  media::BitReader bits(words);
  for (int entry = 0; entry < kWindowEntries; ++entry) {
    if (!bits.ReadBit()) continue;
    block.motion |= bits.ReadBits(1);
    bits.SkipBits(kWindowEntryBits - 1);
  }
  const std::uint8_t videoLoss = bits.ReadBit();
  if (!bits.ok()) {
    block.itemsStart = words.size();
    return block;
  }
  block.videoLoss = videoLoss;
  const std::size_t videoLossBit = words.size() * 8 - bits.BitsRemaining() - 1;
  block.itemsStart = (videoLossBit + 5) / 8;  // a complete block of k entries: byte 1 + 6k
  return block;
}

// The size of a 0x15 item from its length descriptor; empty when the descriptor is not understood or its
// next byte lies past the words. Below 0x80 the descriptor is the length itself.
std::optional<long> DescribedItemSize(media::ByteReader item) {
  const std::uint8_t descriptor = item.ReadU8();
  if (!item.ok()) return std::nullopt;
  if (descriptor < 0x80) return 2L + descriptor;
  int form = descriptor & 0x0F;
  if (descriptor & 0x20) {
    if (!(descriptor & 0x40)) return 4;
    form = descriptor & 0x03;
  }
  const auto next = static_cast<std::int8_t>(item.ReadU8());
  if (!item.ok()) return std::nullopt;
  switch (form) {
    case 1: return 3L + static_cast<std::uint8_t>(next);
    case 2: return 4L + static_cast<std::uint16_t>(static_cast<std::int16_t>(next));
    case 4: return 6L + next;
    default: return std::nullopt;
  }
}

struct Items {
  bool windowsSeen = false;
  std::uint8_t motion = 0;
  bool eventSeen = false;
  std::uint8_t event = 0;
};

// ORs the triggered flags of the window records of `size` bytes from `first` into motion, while a whole
// record lies inside both `end` and the words.
void ReadWindowRecords(Words words, std::size_t first, std::size_t size, std::size_t count, std::size_t end,
                       Items& items) {
  if (end > words.size()) end = words.size();
  for (std::size_t record = first; count > 0 && record + size <= end; record += size, --count) {
    if (words[record + 1] & kRecordTriggered) items.motion = 1;
  }
}

// The size of the item at `at` after applying what it says; empty when the item ends the scan.
std::optional<long> ReadItem(Words words, std::size_t at, Items& items) {
  media::ByteReader item(words.subspan(at));
  const std::uint8_t tag = item.ReadU8();
  switch (tag) {
    case kPadding:
    case kNone: return 1;
    case kEventOff:
    case kEventOn:
      items.eventSeen = true;
      items.event = tag == kEventOn ? 1 : 0;
      return 1;
    case kSkipped10:
    case kSkipped13:
    case kSkipped17:
    case kSkipped18: {
      const std::uint8_t length = item.ReadU8();
      if (!item.ok()) return std::nullopt;
      return 2L + length;
    }
    case kSignedLength: {
      const auto length = static_cast<std::int8_t>(item.ReadU8());
      if (!item.ok()) return std::nullopt;
      return 2L + length;
    }
    case kDescribed: return DescribedItemSize(item);
    case kWindows10: {
      const std::uint8_t length = item.ReadU8();
      if (!item.ok()) return std::nullopt;
      const long size = 2L + length;
      items.windowsSeen = true;
      ReadWindowRecords(words, at + kItem11RecordOffset, kItem11RecordSize, kUncounted, at + size, items);
      return size;
    }
    case kWindows18: {
      const auto length = static_cast<std::int8_t>(item.ReadU8());
      if (!item.ok()) return std::nullopt;
      items.windowsSeen = true;
      const std::uint8_t count = item.ReadU8();
      if (item.ok()) ReadWindowRecords(words, at + kItem14RecordOffset, kItem14RecordSize, count, words.size(), items);
      return 2L + length;
    }
    default: return std::nullopt;
  }
}

Items ReadItems(Words words, std::size_t at) {
  Items items;
  while (at < words.size()) {
    const std::optional<long> size = ReadItem(words, at, items);
    if (!size || *size <= 0) break;
    at += static_cast<std::size_t>(*size);
  }
  return items;
}

}  // namespace

void ParseFrameExtension(const std::uint8_t* words, bool tagged, std::uint64_t length, std::uint8_t& motion,
                         std::uint8_t& event, std::uint8_t& videoLoss) {
  const Words all = length == 0 ? Words{} : Words{words, static_cast<std::size_t>(length)};
  const BitBlock block = ReadBitBlock(all);
  if (block.videoLoss) videoLoss = *block.videoLoss;
  motion = block.motion;
  event = 0;
  if (!tagged) return;
  const Items items = ReadItems(all, block.itemsStart);
  if (items.windowsSeen) motion = items.motion;
  if (items.eventSeen) event = items.event;
}

}  // namespace corvane
