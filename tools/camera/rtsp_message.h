// The RTSP messages of the simulated camera (RFC 2326): requests are read like HTTP ones (http_request.h,
// RequestProtocol::kRtsp); answers and the interleaved frames that share the connection are here.
//
//   interleaved frame   '$' (0x24), channel (u8), length (u16, big-endian), that many bytes: an RTP or RTCP
//                       packet (RFC 2326 section 10.12)
#ifndef CORVANE_TOOLS_CAMERA_RTSP_MESSAGE_H_
#define CORVANE_TOOLS_CAMERA_RTSP_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/http_request.h"

namespace corvane::camera_sim {

using RtspRequest = HttpRequest;

struct RtspAnswer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // after CSeq, in order
  std::string content_type;                                  // with a body
  std::string body;

  // The status line, CSeq (when the request had one), the headers, Content-Type and Content-Length with a
  // body, the empty line and the body.
  std::string Serialize(const std::string* cseq) const;
};

const char* RtspReasonPhrase(int status);

// The size of the interleaved frame at the start of `received`: 0 while it is incomplete. The caller has
// seen the '$'.
std::size_t InterleavedFrameSize(std::string_view received);

// An interleaved frame of a packet; the packet is at most 65535 bytes.
void AppendInterleaved(std::string& output, std::uint8_t channel, std::string_view packet);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_MESSAGE_H_
