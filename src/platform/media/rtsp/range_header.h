// The Range header and the a=range attribute (RFC 2326 sections 3.5-3.7 and 12.29): which part of a
// presentation to play, in normal play time (NPT) or absolute UTC time.
//
//   Range: npt=0.000-            from the start (or, for a live stream, from now)
//   Range: npt=now-
//   Range: npt=12.5-30           seconds; also h:mm:ss.frac
//   Range: clock=20240315T101500Z-20240315T103000Z
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_RANGE_HEADER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_RANGE_HEADER_H_

#include <optional>
#include <string>
#include <string_view>

namespace media {

struct NptRange {
  std::optional<double> start;  // nothing: "now"
  std::optional<double> end;    // nothing: open
};

// An "npt=" range; nothing for another unit or a malformed time.
std::optional<NptRange> ParseNptRange(std::string_view value);

// "npt=<start>-[<end>]" with milliseconds; a negative or non-finite time counts as 0.
std::string FormatNptRange(double start_seconds, std::optional<double> end_seconds = std::nullopt);
// "clock=<start>-[<end>]" from times already written as RFC 2326 section 3.7 UTC text (20240315T101500Z).
std::string FormatClockRange(std::string_view start, std::string_view end = {});

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_RANGE_HEADER_H_
