// A session description (SDP, RFC 8866, formerly RFC 4566) as an RTSP server sends it in its DESCRIBE reply.
//
//   v=0                                        version, required
//   o=- 1 1 IN IP4 192.0.2.7                   origin
//   s=Live                                     session name
//   c=IN IP4 0.0.0.0                           connection
//   a=control:*                                session level: aggregate control (RFC 2326 appendix C.1.1)
//   m=video 0 RTP/AVP 96                       media: type, port[/count], protocol, payload types
//   a=rtpmap:96 H264/90000                     payload type -> encoding/clock rate[/channels]
//   a=fmtp:96 packetization-mode=1;...         payload type -> format parameters
//   a=control:trackID=1                        the stream's control URL, relative or absolute
//
// Lines before the first m= belong to the session, the rest to the media section they follow. What
// cameras get wrong is forgiven: bare LF line ends, trailing blanks, lines of unknown or malformed kind
// (skipped), an empty a=fmtp, and a media section that cannot be used (a protocol other than RTP/AVP, no
// payload type we can name): that section is skipped and the others stay. A static payload type (RFC
// 3551) needs no a=rtpmap. Sizes and counts are capped (SdpLimits); exceeding one is an error.
#ifndef CORVANE_PLATFORM_MEDIA_SDP_SESSION_DESCRIPTION_H_
#define CORVANE_PLATFORM_MEDIA_SDP_SESSION_DESCRIPTION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/sdp/format_parameters.h"

namespace media {

struct SdpAttribute {
  std::string name;   // "a=name:value" or the flag "a=name"
  std::string value;  // blanks trimmed; empty for a flag
};

// One payload type of a media section with its encoding.
struct RtpFormat {
  std::uint8_t payload_type = 0;
  std::string encoding;  // upper-cased for comparison: "H264", "MPEG4-GENERIC", "PCMU"
  std::uint32_t clock_rate = 0;
  unsigned channels = 1;
  std::string fmtp;  // the a=fmtp text after the payload type, as written (blanks trimmed)
  FormatParameters parameters;
  bool from_static_table = false;  // no a=rtpmap: RFC 3551 gave the encoding
};

class AttributeList {
 public:
  void Add(std::string name, std::string value) { entries_.push_back({std::move(name), std::move(value)}); }
  // The value of the first attribute of that name (compared with case), or nothing.
  const std::string* Find(std::string_view name) const;
  const std::vector<SdpAttribute>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<SdpAttribute> entries_;
};

struct MediaDescription {
  std::string media;       // "video", "audio", "application", ...
  std::uint16_t port = 0;  // 0 is usual over RTSP: the transport is chosen by SETUP
  unsigned port_count = 1;
  std::string proto;               // "RTP/AVP"
  std::vector<RtpFormat> formats;  // in the order of the m= line
  std::string connection;          // c=, or the session's when the section has none
  std::string control;             // a=control as written; empty without one
  std::string control_url;         // filled by ResolveControls (control_url.h)
  std::string range;               // a=range as written
  AttributeList attributes;        // every a= line of the section, rtpmap and fmtp included

  const RtpFormat* Format(std::uint8_t payload_type) const;
};

struct SessionDescription {
  std::string origin;
  std::string name;
  std::string information;
  std::string connection;
  std::string control;      // session-level a=control as written
  std::string control_url;  // the aggregate control URL, filled by ResolveControls
  std::string range;        // session-level a=range as written
  AttributeList attributes;
  std::vector<MediaDescription> media;  // the usable sections, in SDP order
  std::size_t skipped_media = 0;        // sections left out as unusable
};

struct SdpLimits {
  std::size_t max_bytes = std::size_t{256} * 1024;
  std::size_t max_line_bytes = std::size_t{32} * 1024;
  std::size_t max_lines = 4096;
  std::size_t max_media = 32;
  std::size_t max_formats = 128;  // payload types of one m= line: RTP has 128
  std::size_t max_attributes = 512;
};

// Nothing, with the reason in `error`, when the text is not SDP (it has no v= line) or exceeds a limit.
std::optional<SessionDescription> ParseSessionDescription(std::string_view text, std::string& error,
                                                          const SdpLimits& limits = {});

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_SDP_SESSION_DESCRIPTION_H_
