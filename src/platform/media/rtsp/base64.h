// Base64 with the standard alphabet (RFC 4648 section 4), for Basic credentials (RFC 7617) and the
// parameter sets that SDP carries in a=fmtp (RFC 6184 section 8.1, RFC 7798 section 7.1).
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_BASE64_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_BASE64_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace media {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
std::string Base64Encode(std::string_view text);

// Decodes padded or unpadded Base64; cameras often leave out the "=". Nothing for a character outside the
// alphabet, "=" anywhere but at the end, or a length that no encoding has (one character over a group).
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_BASE64_H_
