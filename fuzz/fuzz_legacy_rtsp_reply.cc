// Replies to the legacy RTSP client: a reply is complete exactly when its header block and announced body
// are there (not one byte earlier, whatever follows it), and what the client takes from it for its next
// requests never holds a control character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "legacy/rtsp_reply/describe_reply.h"
#include "legacy/rtsp_reply/rtsp_reply.h"
#include "legacy/rtsp_reply/setup_reply.h"
#include "legacy/text/request_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::legacy;
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  RtspReply reply;
  std::size_t length = 0;
  std::string error;
  if (!ReadRtspReply(received, reply, length, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (length == 0) return 0;
  if (length > received.size()) __builtin_trap();

  RtspReply alone;
  std::size_t aloneLength = 0;
  if (!ReadRtspReply(received.substr(0, length), alone, aloneLength, error) || aloneLength != length ||
      alone.status != reply.status || alone.fields != reply.fields) {
    __builtin_trap();
  }
  if (!ReadRtspReply(received.substr(0, length - 1), alone, aloneLength, error) || aloneLength != 0) __builtin_trap();

  std::string video, audio, session;
  if (ParseDescribeReply(reply.fields, (data[0] & 1) != 0, video, audio, error) &&
      (video.empty() || HoldsControlCharacter(video) || HoldsControlCharacter(audio))) {
    __builtin_trap();
  }
  for (std::uint8_t channel : {0, 2}) {
    if (ParseSetupReply(reply.fields, channel, static_cast<std::uint8_t>(channel + 1), session, error) &&
        (session.empty() || HoldsControlCharacter(session))) {
      __builtin_trap();
    }
  }
  return 0;
}
