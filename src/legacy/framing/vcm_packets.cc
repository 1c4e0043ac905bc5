// VCM media packets, as the VCM stream's media channel carries them after its HTTP response header:
//
//   offset  size  field
//        0     2  packet length, this 5-byte header included (u16)
//        2     2  sequence number, one more than the previous packet's (u16, wrapping)
//        4     1  type: high nibble the medium (2 = video, the only one carried),
//                       low nibble the position: 0 whole frame, 1 first, 2 last, 3 middle packet
//        5     *  payload; a frame's payloads joined in order begin with its frame header
#include <cstdint>

#include "legacy/framing/framed_stream_parser.h"
#include "legacy/text/error_text.h"
#include "platform/media/byte_reader.h"

namespace corvane::legacy {
namespace {

constexpr std::size_t kVcmHeaderSize = 5;
constexpr std::uint8_t kVcmVideo = 2;

enum VcmPosition : std::uint8_t { kWhole = 0, kFirst = 1, kLast = 2, kMiddle = 3 };

}  // namespace

bool FramedStreamParser::ParseVcmPackets(std::span<const std::uint8_t> received, std::uint64_t& consumed,
                                         std::string& error) {
  error.clear();
  consumed = 0;
  chunks_.clear();
  std::uint16_t expected = videoSequence_.number;
  std::size_t pending = 0;

  // A packet is taken as soon as it is whole, also when it ends exactly where the received bytes do.
  for (std::size_t start = 0; received.size() - start >= kVcmHeaderSize;) {
    media::ByteReader header(received.subspan(start, kVcmHeaderSize));
    const std::uint16_t length = header.ReadU16BE();
    const std::uint16_t number = header.ReadU16BE();
    const std::uint8_t type = header.ReadU8();
    if (length < kVcmHeaderSize) {
      error = ErrorText("received stream packet of invalid length %u", static_cast<unsigned>(length));
      return false;
    }
    const std::size_t end = start + length;
    if (end > received.size()) return true;

    if (videoSequence_.valid == 0) {
      videoSequence_.number = number;
      videoSequence_.valid = 1;
    } else if (number != expected) {
      error = "received stream packet out of sequence";
      return false;
    }
    if (type >> 4 != kVcmVideo) {
      error = "received stream packet of unsupported media type";
      return false;
    }

    const Chunk chunk = received.subspan(start + kVcmHeaderSize, length - kVcmHeaderSize);
    bool finished = false;
    switch (type & 0x0F) {
      case kWhole:
        if (!chunks_.empty()) {
          error = "received a whole data packet before the end packet of a sequence";
          return false;
        }
        finished = true;
        break;
      case kFirst:
        if (!chunks_.empty()) {
          error = "received a subsequent first data packet before the end packet of a sequence";
          return false;
        }
        break;
      case kMiddle:
        if (chunks_.empty()) {
          error = "received a middle data packet at the beginning of a sequence";
          return false;
        }
        break;
      case kLast:
        if (chunks_.empty()) {
          error = "received a last data packet at the beginning of a sequence";
          return false;
        }
        finished = true;
        break;
      default: error = "received an unknown packet type"; return false;
    }
    chunks_.push_back(chunk);
    pending += chunk.size();
    if (pending > FrameBuffer::kCapacity) {
      error = "received frame larger than the frame buffer";
      return false;
    }

    if (finished) {
      if (!ProcessFrame(chunks_, true, 0, error, true)) return false;
      videoSequence_.number = static_cast<std::uint16_t>(number + 1);
      consumed = end;
      return true;
    }
    expected = static_cast<std::uint16_t>(number + 1);
    start = end;
  }
  return true;
}

}  // namespace corvane::legacy
