// Our answer to a request that the server sends us on the RTSP connection.
//
// Servers send OPTIONS or an empty GET_PARAMETER to see whether the client is still there, and some send
// ANNOUNCE, SET_PARAMETER or REDIRECT. RFC 7826 section 10.1 (and 11.1 for GET_PARAMETER) expects the client
// to answer each, and a server that gets no answer may drop the session. The liveness checks get
// "200 OK"; every other method gets "501 Not Implemented" (RFC 2326 section 11.3.1), since this client acts
// on none of them. Either answer carries the request's CSeq and, when the request named one, its Session.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_SERVER_REQUEST_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_SERVER_REQUEST_H_

#include <optional>
#include <string>

#include "platform/media/rtsp/message_reader.h"

namespace media {

// The response text to send; nothing for a request without a usable CSeq (it cannot be matched by the
// server, so it is ignored) or for a response.
std::optional<std::string> AnswerServerRequest(const RtspMessage& request);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_SERVER_REQUEST_H_
