// Byte streams as the older cameras send them, for the framing tests: frame headers, VCM media packets,
// interleaved RTP packets with the app_data info struct, and HTTP server-push JPEG parts. And a feeder that
// plays the streaming loop of a legacy stream over such bytes, arriving in pieces of a chosen size.
#ifndef CORVANE_TESTS_LEGACY_FRAMING_STREAM_BUILDER_H_
#define CORVANE_TESTS_LEGACY_FRAMING_STREAM_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "legacy/framing/framed_stream_parser.h"

namespace corvane::legacy::test {

using Bytes = std::vector<std::uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts);
Bytes Text(const std::string& text);
// `count` bytes counting up from `first`.
Bytes Filler(std::size_t count, std::uint8_t first = 0x10);

struct HeaderValues {
  std::string tag = "H264";
  std::uint32_t flags = 0;  // frame type in bits 28-31, inputs below
  std::uint8_t flags2 = 0;
  std::uint32_t seconds = 1'700'000'000;
  std::uint16_t milliseconds = 250;
  Bytes extension;  // a multiple of 4 bytes
};
inline constexpr std::uint32_t kPFrame = 1u << 28;
inline constexpr std::uint32_t kBFrame = 2u << 28;
Bytes FrameHeader(const HeaderValues& values);

// A VCM packet: positions 0 whole, 1 first, 2 last, 3 middle; media 2 is video.
Bytes VcmPacket(std::uint16_t number, std::uint8_t position, const Bytes& payload, std::uint8_t media = 2);

struct RtpValues {
  std::uint8_t channel = 0;
  std::uint16_t number = 0;
  bool marker = false;
  bool opens = false;  // the X bit, with the app_data info struct holding `header`
  Bytes header;        // the frame header (opening packets only)
  Bytes payload;
  std::uint8_t csrcs = 0;
};
Bytes RtpPacket(const RtpValues& values);
// One frame in packets of at most `fragment` payload bytes: the first opens, the last is marked.
Bytes RtpFrame(std::uint8_t channel, std::uint16_t firstNumber, const Bytes& header, const Bytes& payload,
               std::size_t fragment);

// A JPEG that carries the frame header in its APP2 segment, with `scan` bytes of picture data.
Bytes JpegWithHeader(const Bytes& header, std::size_t scan = 64);
Bytes JpegPart(const Bytes& jpeg);

enum class Framing { kVcm, kRtp, kJpeg };

struct Delivered {
  FrameKind kind = FrameKind::kNone;
  Bytes payload;
  std::uint64_t seconds = 0;
  std::uint64_t milliseconds = 0;
  std::int32_t motion = 0;
  std::int32_t event = 0;
  bool held = false;  // kept from the host by the resync flag, or empty
  bool operator==(const Delivered&) const = default;
};

struct FeedResult {
  std::vector<Delivered> frames;  // every frame the parser reported, in order
  std::vector<std::string> warnings;
  std::string error;  // the parser's text when it failed
  bool failed = false;
  std::size_t left = 0;  // bytes still unconsumed at the end
  bool operator==(const FeedResult&) const = default;
  // The frames that reach the host.
  std::vector<Delivered> Shown() const;
};

// Appends the stream to a receive buffer `step` bytes at a time (everything at once for step 0) and, after
// each arrival, runs the parser until it needs more bytes, removing what each frame used.
FeedResult Feed(FramedStreamParser& parser, Framing framing, const Bytes& stream, std::size_t step,
                const InterleavedChannels& channels = {});

}  // namespace corvane::legacy::test

#endif  // CORVANE_TESTS_LEGACY_FRAMING_STREAM_BUILDER_H_
