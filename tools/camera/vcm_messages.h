// The VCM/1.0 messages of the older firmware's tunnel (vcm_tunnel.h), as the simulated camera reads and
// writes them.
//
//   upward frame   N (u16, big-endian), then N characters: the Base64 of one request text
//   reply frame    L (u16, big-endian), then L bytes: one reply text
//   request text   "NAME VCM/1.0 " CR LF, then "Name: value" CR LF lines, then an empty line
//   reply text     "NAME VCM/1.0 STATUS TEXT" CR LF (just "OPEN VCM/1.0" for the tunnel's opening), then
//                  "Name: value" CR LF lines, then an empty line
//
// Requests the camera answers: SETUP (SETUP_SYN_ACK with the Session), START_STREAM (START_STREAM_ACK),
// KEEP_ALIVE (KEEP_ALIVE_ACK); the media channel's opening is answered with MEDIA_CH_ACK.
#ifndef CORVANE_TOOLS_CAMERA_VCM_MESSAGES_H_
#define CORVANE_TOOLS_CAMERA_VCM_MESSAGES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::camera_sim {

struct VcmRequest {
  std::string name;  // "SETUP", "START_STREAM", ...
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, values without surrounding blanks

  const std::string* Header(std::string_view header) const;
};

struct VcmFrameReading {
  enum class Outcome { kIncomplete, kComplete, kBad };
  Outcome outcome = Outcome::kIncomplete;
  std::size_t consumed = 0;  // kComplete: the frame's bytes
  std::string text;          // kComplete: the decoded request text
};

// The upward frame at the start of the bytes received; kBad when its text is no Base64.
VcmFrameReading ReadUpwardFrame(std::string_view received);

// The request in a decoded text; none when it has no "NAME VCM/x.y" line.
std::optional<VcmRequest> ParseVcmRequest(std::string_view text);

struct VcmReply {
  std::string name;
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The reply frame; a reply named "OPEN" is written without status.
std::string VcmReplyFrame(const VcmReply& reply);

// The camera's text for a VCM status ("OK", "unsupported video codec", ...); "unknown" for others.
const char* VcmStatusText(int status);

// VCM statuses the camera answers with.
inline constexpr int kVcmOk = 200;
inline constexpr int kVcmSyntaxError = 400;
inline constexpr int kVcmBadSequence = 402;
inline constexpr int kVcmUdpNotSupported = 420;
inline constexpr int kVcmUnsupportedVideoCodec = 431;
inline constexpr int kVcmSetupMismatch = 440;

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_VCM_MESSAGES_H_
