// The HTTP response head of a tunnel's GET, fed in pieces: the head and the bytes after it must not depend
// on the split.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 17 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  if (Read(stream, stream.size() + 1) != Read(stream, piece)) __builtin_trap();
  return 0;
}
