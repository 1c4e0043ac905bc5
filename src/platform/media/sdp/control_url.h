// Control URLs of a session description (RFC 2326 appendix C.1.1, RFC 7826 appendix D.1.1).
//
// a=control may be absolute ("rtsp://192.0.2.7/live/track1") or relative ("trackID=1"); a relative one is
// resolved against the base URL, which is the DESCRIBE reply's Content-Base, else its Content-Location,
// else the URL that was described. "*" stands for the base URL itself. The session-level control names the
// aggregate (the URL for PLAY and TEARDOWN); without one the aggregate is the base URL. A media section
// without a control is controlled by the aggregate URL (a single-stream session may put its control at
// the session level only).
#ifndef CORVANE_PLATFORM_MEDIA_SDP_CONTROL_URL_H_
#define CORVANE_PLATFORM_MEDIA_SDP_CONTROL_URL_H_

#include <string>
#include <string_view>

#include "platform/media/sdp/session_description.h"

namespace media {

// True for a URL with a scheme and an authority ("rtsp://...", "rtsps://...").
bool IsAbsoluteUrl(std::string_view url);

// The base URL: the first of the three that is an absolute URL, else the request URL.
std::string ControlBaseUrl(std::string_view content_base, std::string_view content_location,
                           std::string_view request_url);

// One control attribute resolved against a base URL.
std::string ResolveControlUrl(std::string_view base, std::string_view control);

// Fills the session's control_url and each media section's control_url.
void ResolveControls(SessionDescription& session, std::string_view base);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_SDP_CONTROL_URL_H_
