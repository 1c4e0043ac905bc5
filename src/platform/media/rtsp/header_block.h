// The head of an RTSP or HTTP/1.x message: a start line, "name: value" header lines, an empty line.
//
//   RTSP/1.0 200 OK<CR><LF>          start line
//   CSeq: 2<CR><LF>                  header: name, colon, value
//   Public: OPTIONS, DESCRIBE,<CR><LF>
//    SETUP, PLAY<CR><LF>             folded: a line that starts with a blank continues the one before
//   <CR><LF>                         the empty line ends the head; a body may follow
//
// RTSP (RFC 2326 section 4, RFC 7826 section 5) and HTTP (RFC 7230 section 3) share this syntax, so both
// message readers use this file. Peers are forgiven what cameras are known to send: a bare LF for CR LF
// (RFC 7230 section 3.5), header names in any case, blanks before the line end, obsolete folding (RFC 7230
// section 3.2.4), and a header line without a colon, which is skipped. A head is capped in bytes and in
// header count; a peer that exceeds either gets an error, never a buffer that grows without end.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_HEADER_BLOCK_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_HEADER_BLOCK_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct Header {
  std::string name;   // as the peer wrote it
  std::string value;  // blanks trimmed, folded lines joined with one space
};

// Headers in the order of the message. Look-ups ignore the case of the name.
class HeaderList {
 public:
  void Add(std::string name, std::string value);

  // The first header of that name, or null.
  const std::string* Find(std::string_view name) const;
  // Every header of that name, in message order (WWW-Authenticate and Public may come several times).
  std::vector<std::string_view> FindAll(std::string_view name) const;

  const std::vector<Header>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Header> entries_;
};

struct HeadLimits {
  std::size_t max_head_bytes = std::size_t{64} * 1024;
  std::size_t max_headers = 128;
};

// Finds the empty line that ends a head in a buffer that grows at its end. It remembers how far it has
// looked, so a head that arrives one byte at a time is scanned once, not once per byte.
class HeadScanner {
 public:
  // The length of the head up to and including its empty line, or nothing while it is incomplete.
  std::optional<std::size_t> Scan(std::string_view buffer);
  void Reset() { scanned_ = 0; }

 private:
  std::size_t scanned_ = 0;
};

struct ParsedHead {
  std::string_view start_line;  // a view into the head that was parsed
  HeaderList headers;
};

// Splits a complete head (as measured by HeadScanner) into its start line and headers. False, with the
// reason in `error`, when the header count exceeds the limit or the head has no start line.
bool ParseHead(std::string_view head, const HeadLimits& limits, ParsedHead& out, std::string& error);

// The body length that a Content-Length header gives: 0 without one; nothing (with the reason in `error`)
// when it is not a number, when two disagree, or when it exceeds `max_body_bytes`.
std::optional<std::size_t> ContentLength(const HeaderList& headers, std::size_t max_body_bytes, std::string& error);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_HEADER_BLOCK_H_
