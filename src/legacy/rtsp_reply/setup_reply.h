// The session of a SETUP reply and the check of the interleaved channels that the camera granted. The legacy
// RTSP client asks for one pair per track (0-1 video, 2-3 audio) and has no way to take another, so a reply
// that grants other channels fails. The session value is kept whole, parameters after a ";" included, and
// sent back as it came.
#ifndef CORVANE_LEGACY_RTSP_REPLY_SETUP_REPLY_H_
#define CORVANE_LEGACY_RTSP_REPLY_SETUP_REPLY_H_

#include <cstdint>
#include <string>

#include "legacy/rtsp_reply/rtsp_reply.h"

namespace corvane::legacy {

// False, with the reason in `error`, when the "Session" field is missing, empty or holds a control
// character, or when no piece of the "Transport" field grants "interleaved=<rtp>-<rtcp>".
bool ParseSetupReply(const ReplyFields& fields, std::uint8_t rtpChannel, std::uint8_t rtcpChannel,
                     std::string& sessionId, std::string& error);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_RTSP_REPLY_SETUP_REPLY_H_
