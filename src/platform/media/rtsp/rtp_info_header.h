// The RTP-Info header of a PLAY reply (RFC 2326 section 12.33, RFC 7826 section 18.45): for each stream,
// the sequence number and RTP time of the first packet after the PLAY.
//
//   RTP-Info: url=rtsp://cam/live/track1;seq=4711;rtptime=3450,url=rtsp://cam/live/track2;seq=42;rtptime=9810
//   RTP-Info: url="rtsp://cam/live/track1" ssrc=1A2B3C4D:seq=4711;rtptime=3450       (RFC 7826 form)
//
// A URL may itself hold ',' or ';' (a query string), and RFC 2326 does not quote it, so a piece that does not
// start with a known parameter name belongs to the URL before it. Malformed numbers are left out.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_RTP_INFO_HEADER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_RTP_INFO_HEADER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

struct RtpInfoEntry {
  std::string url;
  std::optional<std::uint16_t> seq;
  std::optional<std::uint32_t> rtptime;
  std::optional<std::uint32_t> ssrc;  // RFC 7826 only
};

// The entries in header order; one with neither url nor numbers is dropped.
std::vector<RtpInfoEntry> ParseRtpInfoHeader(std::string_view value);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_RTP_INFO_HEADER_H_
