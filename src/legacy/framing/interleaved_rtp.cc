// RTP interleaved on the legacy RTSP connection (RFC 2326 section 10.12), one frame at a time.
//
//   '$'  channel  length (u16)  RTP packet of that length (RFC 3550, version 2)
//
// The packet that opens a frame has the X bit set. Its header extension, after the 4 bytes of profile and
// length words, begins with the camera's info structs:
//
//   zero bytes            skipped in front of a struct
//   type                  1 app_data, 2 video_text
//   length                one byte below 0x80; or 0x80 | n followed by n bytes of big-endian length
//   body                  video_text: skipped, and a second struct follows;
//                         app_data: the frame header, whose payload runs to the end of the RTP packet
//
// Later packets of the frame add their RTP payload (after the 12-byte header and the CSRC list); the marker
// bit ends the frame. One chunk list serves both media, so a frame is always of one medium.
#include <cstdint>
#include <optional>
#include <string>

#include "legacy/framing/framed_stream_parser.h"
#include "legacy/text/error_text.h"
#include "platform/media/byte_reader.h"

namespace corvane::legacy {
namespace {

constexpr std::uint8_t kInterleaveMark = '$';
constexpr std::size_t kInterleaveHeaderSize = 4;
constexpr std::size_t kRtpHeaderSize = 12;
constexpr std::size_t kExtensionWordsHeaderSize = 4;  // profile word and length word
constexpr std::uint8_t kRtpVersion = 2;

enum InfoStructType : std::uint8_t { kAppData = 1, kVideoText = 2 };
constexpr std::uint8_t kLongLength = 0x80;

std::string InfoStructName(int k, std::uint8_t type) {
  return "info struct " + std::to_string(k) + (type == kAppData ? " (app_data)" : " (video_text)");
}

// Walks the info structs from `at` and returns where the app_data body (the frame header) begins.
std::optional<std::size_t> FindAppData(std::span<const std::uint8_t> packet, std::size_t at, std::string& error) {
  const std::size_t end = packet.size();
  for (int k = 0; k < 2; ++k) {
    while (at < end && packet[at] == 0) ++at;
    if (at >= end) {
      error = "failed to get info struct " + std::to_string(k);
      return std::nullopt;
    }
    const std::uint8_t type = packet[at];
    if (type != kAppData && type != kVideoText) {
      error = std::string("unsupported info struct type ") + static_cast<char>(type);
      return std::nullopt;
    }
    const std::string name = InfoStructName(k, type);
    const std::size_t lengthAt = at + 1;
    if (lengthAt >= end - 1) {
      error = "failed to get length for " + name;
      return std::nullopt;
    }
    std::size_t body = packet[lengthAt];
    at = lengthAt + 1;
    if ((body & kLongLength) != 0) {
      const std::size_t bytes = body & ~std::size_t{kLongLength};
      if (bytes > end - at) {
        error = "failed to get variable length for " + name;
        return std::nullopt;
      }
      body = 0;
      for (std::size_t i = 0; i < bytes; ++i) {
        body = body << 8 | packet[at + i];
        if (body > end) break;  // already beyond any packet; the test below reports it
      }
      at += bytes;
    }
    if (type == kAppData) {
      if (at >= end || body > end - at) {
        error = "overrun on " + name;
        return std::nullopt;
      }
      return at;
    }
    if (body >= end - at) {
      error = "overrun on " + name;
      return std::nullopt;
    }
    at += body;
  }
  return at;  // two video_text structs: the chunk starts where the reading stopped
}

// What the frame assembly needs of one RTP packet.
struct RtpView {
  std::uint16_t number = 0;
  bool opens = false;  // the X bit: the packet starts a frame
  bool marker = false;
  std::span<const std::uint8_t> chunk;  // from the frame header (opening packets) or the payload to the end
};

std::optional<RtpView> ReadRtpPacket(std::span<const std::uint8_t> packet, std::string& error) {
  if (packet.size() < kRtpHeaderSize) {
    error = ErrorText("received RTP packet of %zu bytes, shorter than its header", packet.size());
    return std::nullopt;
  }
  media::ByteReader reader(packet);
  const std::uint8_t first = reader.ReadU8();
  const std::uint8_t second = reader.ReadU8();
  RtpView rtp;
  rtp.number = reader.ReadU16BE();
  if (first >> 6 != kRtpVersion) {
    error = "only RTP version 2 is supported";
    return std::nullopt;
  }
  rtp.opens = (first & 0x10) != 0;
  rtp.marker = (second & 0x80) != 0;
  std::size_t chunkStart = kRtpHeaderSize + 4 * std::size_t{first & 0x0Fu};
  if (chunkStart + (rtp.opens ? kExtensionWordsHeaderSize : 0) > packet.size()) {
    error = "received RTP packet shorter than its contributing sources and extension";
    return std::nullopt;
  }
  if (rtp.opens) {
    const auto appData = FindAppData(packet, chunkStart + kExtensionWordsHeaderSize, error);
    if (!appData) return std::nullopt;
    chunkStart = *appData;
  }
  rtp.chunk = packet.subspan(chunkStart);
  return rtp;
}

}  // namespace

bool FramedStreamParser::ParseInterleavedRtp(std::span<const std::uint8_t> received, std::uint64_t& consumed,
                                             bool& warning, std::string& error, const InterleavedChannels& channels) {
  warning = false;
  error.clear();
  consumed = 0;
  chunks_.clear();
  std::uint16_t expectedVideo = videoSequence_.number;
  std::uint16_t expectedAudio = audioSequence_.number;
  Medium pendingMedium = Medium::kVideo;
  std::size_t pending = 0;

  for (std::size_t start = 0; received.size() - start >= kInterleaveHeaderSize;) {
    media::ByteReader interleave(received.subspan(start, kInterleaveHeaderSize));
    const std::uint8_t mark = interleave.ReadU8();
    const std::uint8_t channel = interleave.ReadU8();
    const std::uint16_t length = interleave.ReadU16BE();
    if (mark != kInterleaveMark) {
      error = "invalid RTP packet binary data interleaving";
      return false;
    }
    const std::size_t end = start + kInterleaveHeaderSize + length;
    if (end > received.size()) return true;
    const std::size_t packetStart = start;
    start = end;

    // RTCP, and any channel this stream did not ask for, carry nothing of the frames.
    Medium medium;
    if (channel == channels.videoRtp) {
      medium = Medium::kVideo;
    } else if (channel == channels.audioRtp) {
      medium = Medium::kAudio;
    } else {
      continue;
    }

    const auto rtp = ReadRtpPacket(received.subspan(packetStart + kInterleaveHeaderSize, length), error);
    if (!rtp) return false;
    const std::uint16_t number = rtp->number;
    const bool opens = rtp->opens;

    Sequence& sequence = SequenceOf(medium);
    std::uint16_t& expected = medium == Medium::kVideo ? expectedVideo : expectedAudio;
    if (sequence.valid == 0) {
      sequence.number = number;
      sequence.valid = 1;
      expected = number;
    } else if (number != expected) {
      if (medium == Medium::kVideo) {
        error = "received video stream packet out of sequence";
        return false;
      }
      if (audioSinglePacket_ == 0) {
        error = "received audio stream packet out of sequence";
        return false;
      }
    }
    expected = static_cast<std::uint16_t>(number + 1);

    // A frame that never ended: give it up, and move the stored numbers past its packets so that the
    // stream goes on from this packet. A packet of the other medium cannot continue it either: its bytes
    // would land in the picture. A single pending packet may have been a whole frame without its marker;
    // it is tried as what it is, a frame of its own medium. It is never delivered (the resync flag holds it
    // back); the try chooses the warning's text.
    if (!chunks_.empty() && (opens || medium != pendingMedium)) {
      warning = true;
      const int stored = sequence.number;
      if (chunks_.size() == 1 && !ProcessFrame(chunks_, true, 0, error, pendingMedium == Medium::kVideo)) {
        error = ErrorText("Failed to process single-packet frame (seq %d).", stored);
      } else {
        error = ErrorText("Received new sequence start packet (seq %d) in existing sequence.", stored);
      }
      videoSequence_.number = medium == Medium::kVideo ? number : expectedVideo;
      audioSequence_.number = medium == Medium::kAudio ? number : expectedAudio;
      resync_ = 1;
      consumed = packetStart;
      return true;
    }
    if (chunks_.empty() && !opens) {
      warning = true;
      error = ErrorText("Received sequence middle packet (seq %d) without its start packet.",
                        static_cast<int>(sequence.number));
      sequence.number = static_cast<std::uint16_t>(number + 1);
      resync_ = 1;
      consumed = end;
      return true;
    }

    const Chunk chunk = rtp->chunk;
    chunks_.push_back(chunk);
    pendingMedium = medium;
    pending += chunk.size();
    if (pending > FrameBuffer::kCapacity) {
      error = "received frame larger than the frame buffer";
      return false;
    }
    // Once one audio frame came whole in a packet, every audio packet is a frame of its own.
    if (rtp->marker || (medium == Medium::kAudio && audioSinglePacket_ != 0)) {
      if (!ProcessFrame(chunks_, true, 0, error, medium == Medium::kVideo)) return false;
      sequence.number = static_cast<std::uint16_t>(number + 1);
      if (medium == Medium::kAudio) audioSinglePacket_ = 1;
      consumed = end;
      return true;
    }
  }
  return true;
}

}  // namespace corvane::legacy
