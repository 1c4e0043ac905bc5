#include "platform/media/rtp/deinterleave.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/byte_reader.h"
#include "platform/media/rtsp/header_block.h"

namespace media {
namespace {

constexpr std::size_t kMinPacketBytes = 4;  // an RTCP header
constexpr unsigned kRtpVersion = 2;
constexpr std::string_view kVersionPrefix = "RTSP/";
constexpr std::size_t kMaxMethodBytes = 32;
constexpr std::size_t kMaxUriBytes = 4096;

// Whether the bytes seen so far decide a question.
enum class Answer { Yes, No, NeedMore };

struct Piece {
  enum class Kind { Frame, Message, Skip, NeedMore } kind;
  std::size_t length = 0;
};

Answer StartsWith(std::string_view bytes, std::string_view prefix) {
  const std::size_t n = std::min(bytes.size(), prefix.size());
  if (bytes.substr(0, n) != prefix.substr(0, n)) return Answer::No;
  return n == prefix.size() ? Answer::Yes : Answer::NeedMore;
}

bool IsMethodCharacter(char c) { return (c >= 'A' && c <= 'Z') || c == '_' || c == '-'; }
bool IsUriCharacter(char c) { return c > ' ' && c < 0x7F; }

// "METHOD uri RTSP/": a request from the server.
Answer StartsRequestLine(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && IsMethodCharacter(bytes[i])) {
    if (++i > kMaxMethodBytes) return Answer::No;
  }
  if (i == bytes.size()) return Answer::NeedMore;
  if (i == 0 || bytes[i] != ' ') return Answer::No;
  const std::size_t uri = ++i;
  while (i < bytes.size() && IsUriCharacter(bytes[i])) {
    if (++i - uri > kMaxUriBytes) return Answer::No;
  }
  if (i == bytes.size()) return Answer::NeedMore;
  if (i == uri || bytes[i] != ' ') return Answer::No;
  return StartsWith(bytes.substr(i + 1), kVersionPrefix);
}

Answer StartsMessage(std::string_view bytes) {
  const Answer reply = StartsWith(bytes, kVersionPrefix);
  const Answer request = StartsRequestLine(bytes);
  if (reply == Answer::Yes || request == Answer::Yes) return Answer::Yes;
  if (reply == Answer::NeedMore || request == Answer::NeedMore) return Answer::NeedMore;
  return Answer::No;
}

// The body length that the head gives, read as the RTSP client reads it; 0 when it gives none it can use.
std::size_t BodyLength(std::string_view head) {
  ParsedHead parsed;
  std::string error;
  if (!ParseHead(head, HeadLimits{}, parsed, error)) return 0;
  return ContentLength(parsed.headers, std::numeric_limits<std::size_t>::max(), error).value_or(0);
}

Piece Message(std::string_view bytes) {
  const std::string_view capped = bytes.substr(0, kMaxRtspMessageBytes);
  if (const std::optional<std::size_t> head = HeadScanner().Scan(capped)) {
    const std::size_t body = BodyLength(capped.substr(0, *head));
    if (body <= kMaxRtspMessageBytes - *head) {
      if (bytes.size() < *head + body) return {Piece::Kind::NeedMore};
      return {Piece::Kind::Message, *head + body};
    }
  }
  // Over the cap: hand over what the cap holds, once it has all arrived.
  if (bytes.size() < kMaxRtspMessageBytes) return {Piece::Kind::NeedMore};
  return {Piece::Kind::Message, kMaxRtspMessageBytes};
}

// A frame, when the packet in it starts like RTP or RTCP; otherwise the '$' is garbage.
Piece Frame(std::span<const std::uint8_t> bytes) {
  ByteReader reader(bytes);
  reader.Skip(2);  // marker, channel
  const std::size_t length = reader.ReadU16BE();
  if (!reader.ok()) return {Piece::Kind::NeedMore};
  if (length < kMinPacketBytes) return {Piece::Kind::Skip, 1};
  const std::uint8_t first = reader.ReadU8();
  if (!reader.ok()) return {Piece::Kind::NeedMore};
  if (first >> 6 != kRtpVersion) return {Piece::Kind::Skip, 1};
  if (bytes.size() < kInterleavedHeaderBytes + length) return {Piece::Kind::NeedMore};
  return {Piece::Kind::Frame, kInterleavedHeaderBytes + length};
}

// Garbage runs to the next '$', or to the end of its line: a message starts only at the start of a line.
Piece Garbage(std::string_view bytes) {
  const std::string_view line = bytes.substr(0, kMaxRtspMessageBytes);
  const auto end = std::ranges::find_if(line, [](char c) { return c == kInterleavedMarker || c == '\n'; });
  if (end != line.end()) {
    const auto length = static_cast<std::size_t>(end - line.begin());
    return {Piece::Kind::Skip, *end == kInterleavedMarker ? length : length + 1};
  }
  if (bytes.size() < kMaxRtspMessageBytes) return {Piece::Kind::NeedMore};
  return {Piece::Kind::Skip, kMaxRtspMessageBytes};
}

Piece NextPiece(std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text[0] == kInterleavedMarker) return Frame(bytes);
  if (text[0] == '\r' || text[0] == '\n') return {Piece::Kind::Skip, 1};
  switch (StartsMessage(text)) {
    case Answer::Yes: return Message(text);
    case Answer::NeedMore: return {Piece::Kind::NeedMore};
    case Answer::No: break;
  }
  return Garbage(text);
}

}  // namespace

const std::uint8_t* RtpDeInterleave(const std::uint8_t* begin, const std::uint8_t* end, const TextHandler& text,
                                    const PacketHandler& rtcp, const PacketHandler& rtp,
                                    const ChannelTest& is_rtcp_channel) {
  const std::uint8_t* at = begin;
  while (at < end) {
    const Piece piece = NextPiece({at, end});
    switch (piece.kind) {
      case Piece::Kind::NeedMore: return at;
      case Piece::Kind::Skip: break;
      case Piece::Kind::Message:
        if (text) text(at, piece.length);
        break;
      case Piece::Kind::Frame: {
        const std::uint8_t channel = at[1];
        const PacketHandler& handler = is_rtcp_channel && is_rtcp_channel(channel) ? rtcp : rtp;
        if (handler) handler(channel, at + kInterleavedHeaderBytes, piece.length - kInterleavedHeaderBytes);
        break;
      }
    }
    at += piece.length;
  }
  return at;
}

}  // namespace media
