// The track controls of a DESCRIBE reply: the legacy RTSP client takes the first "a=control:" line after an
// "m=video" line as the video control, and likewise for audio when audio is wanted. A section ends only at
// its control line, not at the next "m=" line, so a video section without one takes the control of the
// section after it. The controls go into the SETUP request lines unchanged, appended to the base URL.
#ifndef CORVANE_LEGACY_RTSP_REPLY_DESCRIBE_REPLY_H_
#define CORVANE_LEGACY_RTSP_REPLY_DESCRIBE_REPLY_H_

#include <string>

#include "legacy/rtsp_reply/rtsp_reply.h"

namespace corvane::legacy {

// Reads the numbered body lines of the reply's fields. False, with the reason in `error`, when no video
// control was found or a kept control holds a control character. The audio control stays empty unless
// audio is wanted.
bool ParseDescribeReply(const ReplyFields& fields, bool audioWanted, std::string& videoControl,
                        std::string& audioControl, std::string& error);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_RTSP_REPLY_DESCRIBE_REPLY_H_
