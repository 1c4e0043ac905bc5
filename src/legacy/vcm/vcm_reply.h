// The camera's VCM replies, which come back down the tunnel's GET connection as reply frames:
//
//   offset  size  field
//        0     2  L, the length of the reply text (u16, big-endian)
//        2     L  the reply text
//
// The text is cut into lines at CR LF; text after the last CR LF is ignored and empty lines are skipped. The
// first line is the start line: the message name before its first space, then for every name but "OPEN" the
// status as the third blank-separated token (as in "SETUP_SYN_ACK VCM/1.0 200 OK"). Every later line that
// holds ": " is a header; a later header of the same name replaces an earlier one.
//
// The stream awaits one reply in each of its waiting states and checks what came against it. A reply named
// "GET_LOCATION_ACK" stands in for any awaited name and asks the stream to keep waiting (a redirect). Pure
// functions.
#ifndef CORVANE_LEGACY_VCM_VCM_REPLY_H_
#define CORVANE_LEGACY_VCM_VCM_REPLY_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace corvane::legacy {

struct VcmReply {
  std::string name;
  int status = 0;
  std::map<std::string, std::string> headers;
};

enum class AwaitedVcmReply { kTunnelOpen, kSetupAnswer, kMediaChannelAnswer, kStartAnswer };

// Parses the reply frame at the front of the received bytes into `reply` (cleared first) and returns the
// bytes it takes, 2 + L. Returns 0, using nothing, while the frame is incomplete or when its start line has
// no space, or (other than "OPEN") fewer than three tokens.
std::size_t ParseVcmReply(std::span<const std::uint8_t> received, VcmReply& reply);

// Whether the reply is the awaited one with the awaited status. `redirect` tells a "GET_LOCATION_ACK"
// accepted in its place. On false `error` says what came instead.
bool CheckVcmReply(const VcmReply& reply, AwaitedVcmReply awaited, std::string& error, bool& redirect);

// The camera's text for a VCM status code; "unknown" for a code it does not define.
const char* VcmStatusText(int status);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_VCM_VCM_REPLY_H_
