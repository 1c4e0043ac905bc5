// Reading the replies of the legacy RTSP-over-TCP client: one reply at the front of the bytes received on the
// connection into its status code and a field map, and the lines that log it.
//
// The field map holds every header field under its name exactly as received (letter case kept; a later
// field of the same name replaces the earlier value), and every non-empty line of the body, in order, under
// its number in decimal: "0", "1", "2" ... (empty body lines take no number). A field's name is the text
// before the first ':', ' ' or '='; its value starts at the next character that is none of these and runs
// to the end of the line.
//
// A reply is complete once its header block has ended with an empty line and the body that its
// "Content-Length" field announces (none without one) has arrived. Whatever follows belongs to the stream:
// interleaved media right behind the PLAY reply is not part of it. Pure functions but the logger; loop thread.
#ifndef CORVANE_LEGACY_RTSP_REPLY_RTSP_REPLY_H_
#define CORVANE_LEGACY_RTSP_REPLY_RTSP_REPLY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvane::legacy {

// Ordered by byte-wise key comparison, so numbered body lines come before names that start with a capital.
using ReplyFields = std::map<std::string, std::string>;

struct RtspReply {
  std::int32_t status = 0;
  ReplyFields fields;
};

// Reads the reply at the front of `received`.
//   true, length > 0   the reply is complete, in `reply`, and takes the first `length` bytes;
//   true, length 0     more bytes are needed (also while the status line holds no blank-separated field);
//                      `reply` is untouched;
//   false              the reply announces a body that no receive buffer could hold; `error` says so.
bool ReadRtspReply(std::string_view received, RtspReply& reply, std::size_t& length, std::string& error);

// Logs the reply at level 0 between a START and an END line that carry the label, fields in key order.
void LogRtspReply(const RtspReply& reply, const char* label);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_RTSP_REPLY_RTSP_REPLY_H_
