// The small headers of a reply that need a rule of their own: Content-Type and Public.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_CONTENT_HEADERS_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_CONTENT_HEADERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/header_block.h"

namespace media {

// The media type of a Content-Type value without its parameters, lower-cased: "application/sdp" for
// "Application/SDP; charset=utf-8" (RFC 7231 section 3.1.1.1).
std::string MediaTypeOf(std::string_view content_type);

// The methods named by every Public header of a reply (RFC 2326 section 12.28), in order. Method names are
// case-sensitive (RFC 2326 section 6.1), so they are kept as sent.
std::vector<std::string> PublicMethods(const HeaderList& headers);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_CONTENT_HEADERS_H_
