// The head of an HTTP/1.x response, for the RTSP-over-HTTP tunnels.
//
// A tunnel's GET is answered by a head ("HTTP/1.0 200 OK", headers, empty line) after which the same
// connection carries the RTSP stream, so the reader stops at the end of the head and leaves the rest to
// the RTSP reader (Remaining()). The head syntax and its caps are those of header_block.h. A body (an error
// page before the connection closes) is not awaited; ContentLength() of header_block.h measures it.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_HTTP_RESPONSE_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_HTTP_RESPONSE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/media/rtsp/header_block.h"

namespace media {

struct HttpResponseHead {
  std::string version;  // "HTTP/1.1"
  int status_code = 0;
  std::string reason;
  HeaderList headers;
};

// Parses "HTTP/1.1 200 OK" into `head`; false for anything else.
bool ParseHttpStatusLine(std::string_view line, HttpResponseHead& head);

class HttpResponseReader {
 public:
  enum class Status { kNeedMore, kComplete, kError };

  explicit HttpResponseReader(HeadLimits limits = {}) : limits_(limits) {}

  // Adds bytes and reports whether the head is complete. Once kComplete or kError the status stays and
  // further bytes are not taken: they belong to whatever reads the stream after the head.
  Status Feed(std::string_view bytes);
  Status Feed(std::span<const std::uint8_t> bytes);

  Status status() const { return status_; }
  const HttpResponseHead& head() const { return head_; }
  const std::string& error() const { return error_; }
  // After kComplete: the bytes that came with the head and follow it (the start of the tunnelled stream).
  std::string_view Remaining() const;

 private:
  Status Fail(std::string reason);

  HeadLimits limits_;
  Status status_ = Status::kNeedMore;
  std::string buffer_;
  std::size_t head_bytes_ = 0;
  HeadScanner scanner_;
  HttpResponseHead head_;
  std::string error_;
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_HTTP_RESPONSE_H_
