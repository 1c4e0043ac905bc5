// The payload types that RTP/AVP assigns once and for all (RFC 3551 section 6, tables 4 and 5). A media
// description may name one of these without an a=rtpmap line; the table then gives its encoding.
#ifndef CORVANE_PLATFORM_MEDIA_SDP_STATIC_PAYLOAD_TYPES_H_
#define CORVANE_PLATFORM_MEDIA_SDP_STATIC_PAYLOAD_TYPES_H_

#include <cstdint>
#include <string_view>

namespace media {

struct StaticPayloadType {
  std::uint8_t payload_type;
  std::string_view encoding;  // upper-case, as an a=rtpmap would be compared
  std::uint32_t clock_rate;
  unsigned channels;
};

// The assignment of a static payload type, or null for an unassigned or dynamic one (96-127).
const StaticPayloadType* FindStaticPayloadType(std::uint8_t payload_type);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_SDP_STATIC_PAYLOAD_TYPES_H_
