// HTTP responses as cameras send them, through each parser that reads one: the connection base's (status,
// header lines and CGI body pairs), the tunnel's status lines, and the head reader fed in pieces, whose head
// and following bytes must not depend on the split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "network/connection/connection.h"
#include "network/tunnel/response_status.h"
#include "platform/media/rtsp/http_response.h"

namespace {

std::string Read(std::string_view stream, std::size_t piece) {
  media::HttpResponseReader reader;
  std::size_t at = 0;
  while (at < stream.size() && reader.status() == media::HttpResponseReader::Status::kNeedMore) {
    reader.Feed(stream.substr(at, piece));
    at += piece;
  }
  if (reader.status() != media::HttpResponseReader::Status::kComplete) return "incomplete or error";
  return std::to_string(reader.head().status_code) + "|" + std::string(reader.Remaining()) +
         std::string(stream.substr(std::min(at, stream.size())));
}

// The connection base reads what it received as one NUL-terminated text; the tunnel reads line by line.
void ParseWhole(std::string_view stream) {
  const std::string text(stream);
  bool ok = false;
  std::string error;
  HttpFields fields;
  for (const bool parse_body : {false, true}) {
    const std::uint64_t body_at = CConnection::ParseHttpResponse(text.c_str(), ok, error, fields, parse_body);
    if (body_at > text.size() || error.size() > 255) __builtin_trap();
  }
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t end = stream.find('\n', at);
    const std::size_t next = end == std::string_view::npos ? stream.size() : end + 1;
    ipcam::ParseResponseStatus(stream.substr(at, next - at));
    at = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 17 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  if (Read(stream, stream.size() + 1) != Read(stream, piece)) __builtin_trap();
  ParseWhole(stream);
  return 0;
}
