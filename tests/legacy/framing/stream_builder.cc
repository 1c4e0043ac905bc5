/*
 * Builds the byte streams that the framing tests parse and drives the parser over them. The
 * builders nest: a frame header goes in front of a payload or into a JPEG, and the result is
 * wrapped in VCM packets, RTP packets or an HTTP part. Feed then plays the receiving connection:
 * it appends bytes to a buffer, calls the parser for the chosen framing until nothing more is
 * consumed, and copies out each frame before the next call. The builders check nothing, so sizes
 * that fit the length fields are up to the caller.
 */
#include "stream_builder.h"

#include <algorithm>
#include <string_view>

namespace corvane::legacy::test {
namespace {

// High byte first, as in all the number fields built here. Bits above the lower 16 are dropped.
void Put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void Put32(Bytes& out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

}  // namespace

// The result is a new vector, so a caller may write bytes = Cat({bytes, more}).
Bytes Cat(std::initializer_list<Bytes> parts) {
  std::size_t size = 0;
  for (const Bytes& part : parts) size += part.size();
  Bytes out;
  out.reserve(size);
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Counting bytes reveal a lost, doubled or swapped piece. The values wrap at 256: four bytes from
// 254 are 254, 255, 0, 1.
Bytes Filler(std::size_t count, std::uint8_t first) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return out;
}

Bytes FrameHeader(const HeaderValues& values) {
  Bytes out;
  // The length leaves out its own four bytes: a bare header is 20 bytes long and says 16.
  Put32(out, static_cast<std::uint32_t>(16 + values.extension.size()));
  // A short tag is filled with NULs and a long one is cut to four characters.
  for (std::size_t i = 0; i < 4; ++i) out.push_back(i < values.tag.size() ? values.tag[i] : 0);
  Put32(out, values.flags);
  out.push_back(values.flags2);
  Put32(out, values.seconds);
  Put16(out, values.milliseconds);
  // Counted in words of four bytes, so the extension size should be a multiple of 4 and at most
  // 1020; 5 bytes would be counted as one word.
  out.push_back(static_cast<std::uint8_t>(values.extension.size() / 4));
  out.insert(out.end(), values.extension.begin(), values.extension.end());
  return out;
}

Bytes VcmPacket(std::uint16_t number, std::uint8_t position, const Bytes& payload, std::uint8_t media) {
  Bytes out;
  // The 5 covers the length field itself, the packet number and the position byte.
  Put16(out, static_cast<std::uint32_t>(payload.size() + 5));
  Put16(out, number);
  out.push_back(static_cast<std::uint8_t>(media << 4 | position));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

Bytes RtpPacket(const RtpValues& values) {
  Bytes rtp;
  // Version 2 in the top bits, then the extension bit; the source count has the low four bits, so
  // it must stay below 16.
  rtp.push_back(static_cast<std::uint8_t>(0x80 | (values.opens ? 0x10 : 0) | values.csrcs));
  rtp.push_back(static_cast<std::uint8_t>((values.marker ? 0x80 : 0) | 96));
  Put16(rtp, values.number);
  // The stamp follows the packet number, so packets of one frame differ in it. The product wraps
  // modulo 2^32.
  Put32(rtp, 90000u * values.number);  // time stamp
  Put32(rtp, 0x12345678);              // SSRC
  for (std::uint8_t i = 0; i < values.csrcs; ++i) Put32(rtp, 0xC0000000u + i);
  if (values.opens) {
    Put16(rtp, 0xABAC);  // profile word
    // Rounded up to words, but no padding is written: a header of 20 bytes gives (20 + 2 + 3) / 4
    // = 6 words, while the struct fills 22 bytes and the payload follows at once.
    Put16(rtp, static_cast<std::uint32_t>((values.header.size() + 2 + 3) / 4));
    rtp.push_back(1);  // app_data
    if (values.header.size() < 0x80) {
      rtp.push_back(static_cast<std::uint8_t>(values.header.size()));
    } else {
      // From 128 bytes on, one byte cannot hold the length; 0x82 says that two length bytes
      // follow.
      rtp.push_back(0x82);
      Put16(rtp, static_cast<std::uint32_t>(values.header.size()));
    }
    rtp.insert(rtp.end(), values.header.begin(), values.header.end());
  }
  rtp.insert(rtp.end(), values.payload.begin(), values.payload.end());
  Bytes out = {'$', values.channel, static_cast<std::uint8_t>(rtp.size() >> 8), static_cast<std::uint8_t>(rtp.size())};
  return Cat({out, rtp});
}

Bytes RtpFrame(std::uint8_t channel, std::uint16_t firstNumber, const Bytes& header, const Bytes& payload,
               std::size_t fragment) {
  Bytes out;
  std::size_t at = 0;
  std::uint16_t number = firstNumber;
  // The body runs at least once, so an empty payload still gives one packet that both opens and
  // ends the frame. The fragment size must not be 0, or a payload would never be used up. For
  // example, 26 bytes in fragments of 10 give 10, 10 and 6.
  do {
    const std::size_t size = std::min(fragment, payload.size() - at);
    RtpValues values;
    values.channel = channel;
    values.number = number++;
    values.opens = at == 0;
    if (values.opens) values.header = header;
    values.payload.assign(payload.begin() + static_cast<std::ptrdiff_t>(at),
                          payload.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    values.marker = at == payload.size();
    const Bytes packet = RtpPacket(values);
    out.insert(out.end(), packet.begin(), packet.end());
  } while (at < payload.size());
  return out;
}

Bytes JpegWithHeader(const Bytes& header, std::size_t scan) {
  const Bytes app0 = {0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  // A JPEG segment length includes its own two bytes, so a header of 20 bytes gives 22.
  const std::uint32_t app2 = static_cast<std::uint32_t>(header.size() + 2);
  return Cat({Bytes{0xFF, 0xD8}, app0,
              Bytes{0xFF, 0xE2, static_cast<std::uint8_t>(app2 >> 8), static_cast<std::uint8_t>(app2)}, header,
              Bytes{0xFF, 0xDA, 0x00, 0x02}, Filler(scan, 0x20), Bytes{0xFF, 0xD9}});
}

Bytes JpegPart(const Bytes& jpeg) {
  return Cat(
      {Text("--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n"),
       jpeg, Text("\r\n")});
}

std::vector<Delivered> FeedResult::Shown() const {
  std::vector<Delivered> shown;
  for (const Delivered& frame : frames)
    if (!frame.held) shown.push_back(frame);
  return shown;
}

// A step of 0 feeds the stream in one piece. An empty stream returns without a call to the parser.
// After a failure the frames delivered before it are kept, and the count left includes the bytes
// that failed.
FeedResult Feed(FramedStreamParser& parser, Framing framing, const Bytes& stream, std::size_t step,
                const InterleavedChannels& channels) {
  FeedResult result;
  Bytes received;
  std::size_t fed = 0;
  while (fed < stream.size() && !result.failed) {
    const std::size_t size = step == 0 ? stream.size() : std::min(step, stream.size() - fed);
    received.insert(received.end(), stream.begin() + static_cast<std::ptrdiff_t>(fed),
                    stream.begin() + static_cast<std::ptrdiff_t>(fed + size));
    fed += size;
    // One piece may complete several frames, so the parser is called until it consumes nothing.
    for (;;) {
      std::uint64_t consumed = 0;
      std::string error;
      bool warning = false;
      bool ok = false;
      switch (framing) {
        case Framing::kVcm: ok = parser.ParseVcmPackets(received, consumed, error); break;
        case Framing::kRtp: ok = parser.ParseInterleavedRtp(received, consumed, warning, error, channels); break;
        case Framing::kJpeg:
          ok = parser.ParseHttpJpeg(std::string_view(reinterpret_cast<const char*>(received.data()), received.size()),
                                    consumed, error);
          break;
      }
      if (!ok) {
        result.failed = true;
        result.error = error;
        break;
      }
      // Stored before the check below, so that a warning is kept even from a call that consumed
      // nothing.
      if (warning) result.warnings.push_back(error);
      if (consumed == 0) break;
      const FrameRecord& record = parser.frame();
      Delivered frame;
      frame.kind = record.kind;
      // Copied because the next parser call may overwrite the record.
      frame.payload.assign(record.payload, record.payload + record.payloadLength);
      frame.seconds = record.seconds;
      frame.milliseconds = record.milliseconds;
      frame.motion = record.motion;
      frame.event = record.event;
      // Two signs of a frame not meant for the host: the parser is still waiting for a key frame,
      // or it has left the frame with no length.
      frame.held = parser.resync() || parser.frameLength() == 0;
      result.frames.push_back(std::move(frame));
      received.erase(received.begin(), received.begin() + static_cast<std::ptrdiff_t>(consumed));
    }
  }
  result.left = received.size();
  return result;
}

}  // namespace corvane::legacy::test
