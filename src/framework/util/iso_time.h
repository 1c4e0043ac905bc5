// Wall-clock time points as ISO-8601 text and back, and broken-down UTC fields as seconds since 1970.
//
// A time point is nanoseconds since 1970-01-01T00:00:00 UTC, as corvane::clock::WallNs gives it. The
// parsers stand in "now minus 300 seconds" for text they cannot read, where noted. Thread-safe.
#ifndef CORVANE_FRAMEWORK_UTIL_ISO_TIME_H_
#define CORVANE_FRAMEWORK_UTIL_ISO_TIME_H_

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

struct IsoTimeFormatOptions {
  std::int64_t time;         // nanoseconds since the epoch
  std::uint8_t extended;     // non-zero: 2024-03-01T12:30:45; 0: 20240301T123045
  std::uint8_t zone_flag;    // 0: "Z"; non-zero: the numeric offset below
  std::int64_t zone_offset;  // minutes east of UTC; it chooses the suffix only, the time is not shifted
  std::uint32_t precision;   // 1: milliseconds, 2: microseconds, else no fraction
};

// The basic form in UTC with "Z" and whole seconds (the fraction is dropped), e.g. 20240301T123045Z.
std::string FormatIso8601(std::int64_t time);

std::string FormatIso8601Utc(const IsoTimeFormatOptions& options);

// YYYYMMDD_HHMMSS as local time; now minus 300 s for other text.
std::int64_t ParseCompactTimestamp(const std::string& text);

// Date, time and a required zone ("Z" or an offset), basic or extended, with an optional fraction of the
// second; a two-digit year below 70 is 20xx, else 19xx. Nothing for other text, a day that does not exist or
// a year before 1970.
std::optional<std::int64_t> ParseIso8601(const std::string& text);

// ParseIso8601 in whole seconds; now minus 300 s for null or unreadable text.
std::int64_t ParseIso8601Seconds(const char* text);

// Seconds since the epoch of UTC fields as in std::tm (tm_sec, tm_min, tm_hour, tm_mday 1-31, tm_mon 0-11,
// tm_year since 1900; the others are ignored); -1 when a field is out of range, the day does not exist in
// its month or the year lies before 1970.
std::int64_t MakeUtcTime(const std::tm& fields);

// MakeUtcTime of a calendar year and a month 1-12.
std::int64_t MakeUtcTimeFromFields(int year, int month, int day, int hour, int minute, int second);

#endif  // CORVANE_FRAMEWORK_UTIL_ISO_TIME_H_
