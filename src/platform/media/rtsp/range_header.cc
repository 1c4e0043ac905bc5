#include "platform/media/rtsp/range_header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "platform/media/rtsp/text.h"

namespace media {
namespace {

// npt-sec = 1*DIGIT [ "." *DIGIT ]
std::optional<double> ParseSeconds(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::optional<std::uint32_t> whole = ParseDecimal<std::uint32_t>(text.substr(0, dot));
  if (!whole) return std::nullopt;
  double seconds = *whole;
  if (dot == std::string_view::npos) return seconds;
  double scale = 0.1;
  for (char c : text.substr(dot + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    seconds += (c - '0') * scale;
    scale /= 10;
  }
  return seconds;
}

// npt-time = "now" | npt-sec | npt-hhmmss, where npt-hhmmss = hours ":" mm ":" ss [ "." *DIGIT ].
std::optional<double> ParseNptTime(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return ParseSeconds(text);
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> hours = ParseDecimal<std::uint32_t>(text.substr(0, first));
  const std::optional<std::uint32_t> minutes = ParseDecimal<std::uint32_t>(text.substr(first + 1, second - first - 1));
  const std::optional<double> seconds = ParseSeconds(text.substr(second + 1));
  if (!hours || !minutes || *minutes > 59 || !seconds || *seconds >= 60) return std::nullopt;
  return *hours * 3600.0 + *minutes * 60.0 + *seconds;
}

// A time that prints in a few digits: not negative, not NaN, at most about 31,700 years.
double Sane(double seconds) {
  constexpr double kLongest = 1e12;
  return std::isfinite(seconds) && seconds > 0 ? std::min(seconds, kLongest) : 0;
}

}  // namespace

std::optional<NptRange> ParseNptRange(std::string_view value) {
  value = TrimBlanks(value.substr(0, value.find(';')));  // a ";time=" suffix (RFC 2326 section 12.29)
  if (!StartsWithIgnoreCase(value, "npt")) return std::nullopt;
  value = TrimBlanks(value.substr(3));
  if (!value.starts_with('=')) return std::nullopt;
  value = TrimBlanks(value.substr(1));
  const std::size_t dash = value.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view start = TrimBlanks(value.substr(0, dash));
  const std::string_view end = TrimBlanks(value.substr(dash + 1));
  NptRange range;
  if (!EqualsIgnoreCase(start, "now")) {
    // "npt=-30" (an end without a start) is allowed: it plays from the beginning.
    range.start = start.empty() ? std::optional<double>(0.0) : ParseNptTime(start);
    if (!range.start) return std::nullopt;
  }
  if (!end.empty()) {
    range.end = ParseNptTime(end);
    if (!range.end) return std::nullopt;
  }
  return range;
}

std::string FormatNptRange(double start_seconds, std::optional<double> end_seconds) {
  char text[64];
  if (end_seconds) {
    std::snprintf(text, sizeof(text), "npt=%.3f-%.3f", Sane(start_seconds), Sane(*end_seconds));
  } else {
    std::snprintf(text, sizeof(text), "npt=%.3f-", Sane(start_seconds));
  }
  return text;
}

std::string FormatClockRange(std::string_view start, std::string_view end) {
  std::string text = "clock=";
  text += start;
  text += '-';
  text += end;
  return text;
}

}  // namespace media
