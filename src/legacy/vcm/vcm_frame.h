// The upward frame: how one VCM request travels to the camera in the body of the tunnel's POST.
//
//   offset  size  field
//        0     2  N, the length of the Base64 text (u16, big-endian)
//        2     N  the Base64 of the whole request text, without line breaks
//
// A frame and the NUL behind it must fit the upward channel's 1024-byte send buffer, so N + 2 is at most
// 1023: the longest request that can go up is 765 bytes. Pure function.
#ifndef CORVANE_LEGACY_VCM_VCM_FRAME_H_
#define CORVANE_LEGACY_VCM_VCM_FRAME_H_

#include <cstddef>
#include <string>

namespace corvane::legacy {

inline constexpr std::size_t kMaxUpwardFrame = 1023;

// The bytes to send for the request; false, with `frame` empty, when they would not fit.
bool MakeUpwardFrame(const std::string& request, std::string& frame);

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_VCM_VCM_FRAME_H_
