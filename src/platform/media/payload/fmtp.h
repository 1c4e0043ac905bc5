// Reading the format parameters of an SDP a=fmtp line ("packetization-mode=1; sprop-parameter-sets=...").
#ifndef CORVANE_PLATFORM_MEDIA_PAYLOAD_FMTP_H_
#define CORVANE_PLATFORM_MEDIA_PAYLOAD_FMTP_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace media {

// The value of the parameter `name`, blanks around it removed; names compare without regard to case (RFC 4566
// leaves the syntax to each format, and the payload formats read here define their names so). The first of
// repeated names wins.
std::optional<std::string_view> FmtpValue(std::string_view fmtp, std::string_view name);

// The value as an unsigned decimal number; nothing when absent or not such a number.
std::optional<std::uint32_t> FmtpNumber(std::string_view fmtp, std::string_view name);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_PAYLOAD_FMTP_H_
