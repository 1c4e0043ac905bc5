// The camera's event block in the RTP header extension of its video stream: the records it holds, and the
// events of the camera's frame header that its type-1 record carries.
//
// The block as the session driver hands it over (all numbers big-endian):
//
//   offset 0   4 bytes   the RTP header-extension header (not read)
//   offset 4   records up to the end of the block, each:
//                zero bytes (padding, skipped)
//                type      1 byte, not 0: 1 the camera's frame header, 2 nothing for us, others unknown
//                length    0x00-0x7F: the value length itself;
//                          0x80 + n, then n bytes: the length in n = 1..4 bytes; any other n: the n bytes are
//                          skipped and the length is 0
//                value     `length` bytes
//
//   type-1 value, the camera's 20-byte frame header and its extension words:
//     0 frame length (4)   4 codec tag (4)   8 flags (4)   12 flags2 (1)   13 seconds (4)   17 milliseconds (2)
//     19 N (1)             20 extension words (4 x N)
//   flags: digital inputs 0-3 in bits 24-27; inputs 4-7 in bits 5-8 when bit 9 is set, else all 0.
//   flags2 bit 3: the extension words carry tagged items (camera/input/frame_extension.h).
//
// Pure code over bytes the caller keeps alive: nothing is read outside the block, nothing allocates, nothing
// throws. Any thread.
#ifndef CORVANE_RTSP_INPUT_EVENT_BLOCK_H_
#define CORVANE_RTSP_INPUT_EVENT_BLOCK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvane {

enum class EventRecordType : std::uint8_t { kFrameHeader = 1, kIgnored = 2 };

struct EventRecord {
  std::uint8_t type = 0;
  // Whole: the value lies within the block. A cut record is the block's last.
  bool whole = false;
  std::span<const std::uint8_t> value;  // empty unless whole
};

// Walks the records of one block, from its 4-byte header on.
class EventBlockReader {
 public:
  static constexpr std::size_t kHeaderSize = 4;

  explicit EventBlockReader(std::span<const std::uint8_t> block);

  // The next record; nothing once the block ends, or when it ends inside a record's type or length field.
  std::optional<EventRecord> Next();

 private:
  std::span<const std::uint8_t> block_;
  std::size_t position_;
};

// What the camera's frame header says about the frame's moment.
struct FrameHeaderEvents {
  static constexpr std::uint32_t kInputs = 8;

  std::uint32_t flags = 0;
  // Results of ParseFrameExtension; each 0 when the words do not say (video loss too, when the bit block
  // is cut short).
  std::uint8_t motion = 0;
  std::uint8_t event = 0;
  std::uint8_t videoLoss = 0;

  // The level of digital input 0-7.
  bool InputLevel(std::uint32_t input) const;
};

// The events of a type-1 value; nothing when the value is shorter than its header and the extension words
// that the header announces.
std::optional<FrameHeaderEvents> ReadFrameHeaderEvents(std::span<const std::uint8_t> value);

}  // namespace corvane

#endif  // CORVANE_RTSP_INPUT_EVENT_BLOCK_H_
