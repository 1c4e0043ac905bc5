// Two guards for the request texts that the legacy streams send to a camera.
//
// Texts that the camera itself supplies (the access name, the VCM SID and session ID, the RTSP session id and
// track controls) are put into later requests as they were received. One that holds a control character
// could end a request line early and smuggle in lines of its own, so the streams refuse it as a stream
// error. And a request carries the Basic authorization value, which is the password in the clear: whatever
// of a request goes into a log line or an error text goes through WithoutAuthorizationValue.
#ifndef CORVANE_LEGACY_TEXT_REQUEST_TEXT_H_
#define CORVANE_LEGACY_TEXT_REQUEST_TEXT_H_

#include <string>
#include <string_view>

namespace corvane::legacy {

// Whether the text holds a byte below 0x20 or the byte 0x7F (CR, LF, NUL and tab included).
bool HoldsControlCharacter(std::string_view text);

// The request with the value of every "Authorization: " line left out; the line itself stays, ending right
// after "Authorization: ".
std::string WithoutAuthorizationValue(std::string_view request);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_TEXT_REQUEST_TEXT_H_
