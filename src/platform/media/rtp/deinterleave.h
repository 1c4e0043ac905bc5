// RTSP over one TCP stream (RFC 2326 section 10.12, RFC 7826 section 14): RTSP messages and interleaved
// RTP and RTCP packets follow each other, each packet in a frame
//
//   | '$' | channel (8 bits) | length (16 bits) | length bytes: one RTP or RTCP packet |
//
// RtpDeInterleave splits the bytes that have arrived into whole pieces and hands each to its handler,
// synchronously and in stream order. It returns where the unconsumed tail starts; the caller keeps the tail
// and puts it in front of the next bytes. Any split of a stream into calls gives the same handler calls.
//
// - An RTSP message, a reply ("RTSP/1.0 200 OK") or a request from the server ("ANNOUNCE rtsp://... RTSP/1.0"),
//   goes to the text handler in one call: its start line and headers up to the blank line (CR LF or bare
//   LF), and Content-Length bytes of body.
// - A frame goes to the RTCP handler when is_rtcp_channel(channel), else to the RTP handler. By default the
//   odd channels carry RTCP: SETUP asks for interleaved=2n-(2n+1), RTP on the even channel. Frames on
//   channels nobody set up are handed over too; the handler looks the channel up and drops them.
// - CR and LF between pieces (keep-alive line ends, a line end after a body) are dropped.
// - Anything else is garbage, dropped up to the next '$' or through the end of its line: a message is
//   recognised at the start of a line only. A '$' starts a frame only when what follows looks like an RTP or
//   RTCP packet (4 bytes or more, version 2); otherwise the '$' alone is dropped.
// - Nothing waits for more than kMaxRtspMessageBytes. A message that would run past them (headers that never
//   end, or a body beyond the cap) goes to the text handler as its first kMaxRtspMessageBytes bytes, which
//   the RTSP client rejects, and parsing goes on after them; a garbage line as long is dropped. So the tail
//   never holds more than one frame (4 + 65535 bytes) or kMaxRtspMessageBytes.
#ifndef CORVANE_PLATFORM_MEDIA_RTP_DEINTERLEAVE_H_
#define CORVANE_PLATFORM_MEDIA_RTP_DEINTERLEAVE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace media {

inline constexpr std::size_t kMaxRtspMessageBytes = std::size_t{64} * 1024;
inline constexpr std::size_t kInterleavedHeaderBytes = 4;  // '$', channel, length
inline constexpr char kInterleavedMarker = '$';

// The header of a frame that carries `length` bytes on `channel`, for the sending side.
constexpr std::array<std::uint8_t, kInterleavedHeaderBytes> InterleavedFrameHeader(std::uint8_t channel,
                                                                                   std::uint16_t length) {
  return {static_cast<std::uint8_t>(kInterleavedMarker), channel, static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length & 0xFF)};
}

using TextHandler = std::function<void(const std::uint8_t* data, std::size_t length)>;
using PacketHandler = std::function<void(std::uint8_t channel, const std::uint8_t* data, std::size_t length)>;
using ChannelTest = std::function<bool(std::uint8_t channel)>;

inline bool IsOddChannel(std::uint8_t channel) { return (channel & 1) != 0; }

const std::uint8_t* RtpDeInterleave(const std::uint8_t* begin, const std::uint8_t* end, const TextHandler& text,
                                    const PacketHandler& rtcp, const PacketHandler& rtp,
                                    const ChannelTest& is_rtcp_channel = IsOddChannel);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_DEINTERLEAVE_H_
