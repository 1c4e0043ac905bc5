// RTSP replies and server requests, fed to the incremental reader in pieces whose sizes the input chooses:
// every message that one split yields, any other split must yield too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/message_reader.h"

namespace {

std::vector<std::string> ReadAll(std::string_view stream, std::size_t piece) {
  media::MessageReader reader;
  std::vector<std::string> seen;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(stream.substr(at, piece));
    media::RtspMessage message;
    for (;;) {
      const media::MessageReader::Status status = reader.Next(message);
      if (status == media::MessageReader::Status::kMessage) {
        seen.push_back(message.method + message.reason + std::to_string(message.status_code) + message.body);
        continue;
      }
      if (status == media::MessageReader::Status::kInterleaved) return seen;
      if (status == media::MessageReader::Status::kError) {
        seen.push_back("error");
        return seen;
      }
      break;
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 31 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  if (ReadAll(stream, stream.size() + 1) != ReadAll(stream, piece)) __builtin_trap();
  return 0;
}
