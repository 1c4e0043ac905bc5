// RTSP messages from the server's byte stream, as they arrive (RFC 2326 section 6 and 7, RFC 7826 section 8).
//
// The reader is fed whatever the socket gave, in pieces of any size, and hands out one complete message at a
// time: a response to one of our requests, or a request that the server sends us (it may ask OPTIONS,
// GET_PARAMETER or ANNOUNCE; see server_request.h for the answer). Any split of the stream gives the same
// messages. The body is the Content-Length bytes after the head; without that header a message has none.
//
// Interleaved media (RFC 2326 section 10.12) shares the stream: when the next message would start with '$'
// the reader stops and says so, and the de-interleaver takes its frame from Buffered() and Consume()s it.
// CR and LF between messages are skipped (some servers end a body or a frame with a stray line end).
//
// Every size is capped: a head longer than HeadLimits::max_head_bytes, more headers than max_headers, or a
// body longer than max_body_bytes ends the stream with an error. After an error the reader gives nothing but
// that error; the connection is to be closed. Single-threaded, like the rest of the layer.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_MESSAGE_READER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_MESSAGE_READER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/rtsp/header_block.h"

namespace media {

struct RtspMessage {
  enum class Kind { Response, Request };
  Kind kind = Kind::Response;
  std::string version;  // "RTSP/1.0"
  // A response's status line.
  int status_code = 0;
  std::string reason;
  // A request's request line.
  std::string method;
  std::string uri;

  HeaderList headers;
  std::string body;

  bool is_response() const { return kind == Kind::Response; }
  // The CSeq header as a number; nothing when it is missing or malformed.
  std::optional<std::uint32_t> cseq() const;
};

struct MessageLimits {
  HeadLimits head;
  std::size_t max_body_bytes = std::size_t{1024} * 1024;
};

// Parses a start line into `message`: "RTSP/1.0 200 OK" or "OPTIONS * RTSP/1.0". False for anything else.
bool ParseRtspStartLine(std::string_view line, RtspMessage& message);

class MessageReader {
 public:
  enum class Status {
    kNeedMore,     // no complete message yet: feed more bytes
    kMessage,      // a message was taken out of the stream
    kInterleaved,  // the stream continues with an interleaved frame ('$'): see Buffered()
    kError,        // the stream is unusable: see error()
  };

  explicit MessageReader(MessageLimits limits = {});

  void Feed(std::string_view bytes);
  void Feed(std::span<const std::uint8_t> bytes);

  // The next complete message into `message`. Call until it says kNeedMore after each Feed.
  Status Next(RtspMessage& message);

  const std::string& error() const { return error_; }

  // The bytes not yet taken, for the de-interleaver. Consume drops the first `count` of them; it is only
  // meant for whole frames at a message boundary (after kInterleaved).
  std::string_view Buffered() const { return std::string_view(buffer_).substr(start_); }
  void Consume(std::size_t count);

 private:
  Status Fail(std::string reason);
  void SkipLineEnds();
  void Compact();

  MessageLimits limits_;
  std::string buffer_;
  std::size_t start_ = 0;  // the first byte not yet taken
  HeadScanner scanner_;
  // A head that has been parsed while its body is still arriving.
  std::optional<RtspMessage> pending_;
  std::size_t pending_head_bytes_ = 0;
  std::size_t pending_body_bytes_ = 0;
  std::string error_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_MESSAGE_READER_H_
