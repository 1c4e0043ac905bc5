#include "framework/util/iso_time.h"

#include <charconv>
#include <cstdio>
#include <regex>

#include "platform/clock.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kNsPerMillisecond = 1'000'000;
constexpr std::int64_t kNsPerMicrosecond = 1'000;
constexpr std::int64_t kUnreadableAgeSeconds = 300;
constexpr int kEpochYear = 1970;

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int MonthLength(std::int64_t year, int month) { return month == 1 && IsLeapYear(year) ? 29 : kMonthLengths[month]; }

// Leap years from year 1 through `year` (year >= 0).
std::int64_t LeapYearsThrough(std::int64_t year) { return year / 4 - year / 100 + year / 400; }

// What the parsers answer for text they cannot read, in nanoseconds.
std::int64_t UnreadableTime() { return corvane::clock::WallNs() - kUnreadableAgeSeconds * kNsPerSecond; }

std::optional<int> ToInt(const std::ssub_match& group) {
  int value = 0;
  const char* first = &*group.first;
  const char* last = first + group.length();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return std::nullopt;
  return value;
}

// The first `digits` digits of a fraction of the second, as an integer with that many digits.
std::int64_t FractionDigits(const std::string& fraction, std::size_t digits) {
  std::int64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) value = value * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
  return value;
}

// ".5" is 500 ms and ".1234567" is 123,456 us: up to three digits count in whole milliseconds, more digits
// in whole microseconds; later digits are dropped.
std::int64_t FractionNs(const std::ssub_match& group) {
  if (!group.matched) return 0;
  const std::string digits = group.str().substr(1);
  if (digits.size() <= 3) return FractionDigits(digits, 3) * kNsPerMillisecond;
  return FractionDigits(digits, 6) * kNsPerMicrosecond;
}

// Minutes east of UTC of a zone text; "Z" is 0.
std::int64_t ZoneOffsetMinutes(const std::string& zone) {
  static const std::regex pattern(R"(([+-])(2[0-3]|[01][0-9])(?::?(([0-5][0-9]))?))", std::regex::ECMAScript);
  std::smatch match;
  if (zone == "Z" || !std::regex_match(zone, match, pattern)) return 0;
  const std::int64_t minutes = *ToInt(match[2]) * 60 + (match[3].matched ? *ToInt(match[3]) : 0);
  return match[1] == "-" ? -minutes : minutes;
}

void AppendFormatted(std::string& text, const char* format, long long value) {
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof(buffer), format, value);
  if (length > 0) text.append(buffer, static_cast<std::size_t>(length));
}

void AppendZone(std::string& text, const IsoTimeFormatOptions& options) {
  if (options.zone_flag == 0) {
    text += 'Z';
    return;
  }
  const std::int64_t offset = options.zone_offset;
  const std::uint64_t magnitude = offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : offset;
  text += offset < 0 ? '-' : '+';
  AppendFormatted(text, "%02lld", static_cast<long long>(magnitude / 60));
  AppendFormatted(text, ":%02lld", static_cast<long long>(magnitude % 60));
}

}  // namespace

std::string FormatIso8601(std::int64_t time) { return FormatIso8601Utc({time, 0, 0, 0, 0}); }

std::string FormatIso8601Utc(const IsoTimeFormatOptions& options) {
  // Floored, so that a time before the epoch still has a fraction in [0, 1 s).
  std::int64_t seconds = options.time / kNsPerSecond;
  std::int64_t within = options.time % kNsPerSecond;
  if (within < 0) {
    --seconds;
    within += kNsPerSecond;
  }
  const auto whole = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&whole, &utc) == nullptr) return {};
  char buffer[64];
  const std::size_t length =
      std::strftime(buffer, sizeof(buffer), options.extended != 0 ? "%Y-%m-%dT%H:%M:%S" : "%Y%m%dT%H%M%S", &utc);
  std::string text(buffer, length);
  if (options.precision == 1) AppendFormatted(text, ".%03lld", within / kNsPerMillisecond);
  if (options.precision == 2) AppendFormatted(text, ".%06lld", within / kNsPerMicrosecond);
  AppendZone(text, options);
  return text;
}

std::int64_t ParseCompactTimestamp(const std::string& text) {
  static const std::regex pattern(R"(([0-9]{4})([0-9]{2})([0-9]{2})_([0-9]{2})([0-9]{2})([0-9]{2}))",
                                  std::regex::ECMAScript);
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return UnreadableTime();
  std::tm local{};
  const auto year = ToInt(match[1]), month = ToInt(match[2]), day = ToInt(match[3]);
  const auto hour = ToInt(match[4]), minute = ToInt(match[5]), second = ToInt(match[6]);
  if (!year || !month || !day || !hour || !minute || !second) return UnreadableTime();
  local.tm_year = *year - 1900;
  local.tm_mon = *month - 1;
  local.tm_mday = *day;
  local.tm_hour = *hour;
  local.tm_min = *minute;
  local.tm_sec = *second;
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local)) * kNsPerSecond;
}

std::optional<std::int64_t> ParseIso8601(const std::string& text) {
  static const std::regex pattern(
      R"(([0-9]{4}|[0-9]{2})-?(1[0-2]|0[1-9])-?(3[01]|0[1-9]|[12][0-9])[T|_| ](2[0-3]|[01][0-9]):?([0-5][0-9]):?([0-5][0-9])(\.[0-9]+)?(Z|[+-](?:2[0-3]|[01][0-9])(?::?(?:[0-5][0-9]))?))",
      std::regex::ECMAScript);
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  int year = *ToInt(match[1]);
  if (match.length(1) == 2) year += year < 70 ? 2000 : 1900;
  const std::int64_t base = MakeUtcTimeFromFields(year, *ToInt(match[2]), *ToInt(match[3]), *ToInt(match[4]),
                                                  *ToInt(match[5]), *ToInt(match[6]));
  if (base == -1) return std::nullopt;
  return base * kNsPerSecond + FractionNs(match[7]) - ZoneOffsetMinutes(match[8].str()) * 60 * kNsPerSecond;
}

std::int64_t ParseIso8601Seconds(const char* text) {
  const std::optional<std::int64_t> time = text != nullptr ? ParseIso8601(text) : std::nullopt;
  return time.value_or(UnreadableTime()) / kNsPerSecond;
}

std::int64_t MakeUtcTime(const std::tm& fields) {
  const std::int64_t year = std::int64_t{1900} + fields.tm_year;
  const int month = fields.tm_mon;
  if (year < kEpochYear || month < 0 || month > 11) return -1;
  if (fields.tm_mday < 1 || fields.tm_mday > MonthLength(year, month)) return -1;
  if (fields.tm_hour < 0 || fields.tm_hour > 23 || fields.tm_min < 0 || fields.tm_min > 59 || fields.tm_sec < 0 ||
      fields.tm_sec > 59) {
    return -1;
  }
  std::int64_t days = 365 * (year - kEpochYear) + LeapYearsThrough(year - 1) - LeapYearsThrough(kEpochYear - 1);
  for (int m = 0; m < month; ++m) days += MonthLength(year, m);
  days += fields.tm_mday - 1;
  return ((days * 24 + fields.tm_hour) * 60 + fields.tm_min) * 60 + fields.tm_sec;
}

std::int64_t MakeUtcTimeFromFields(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return MakeUtcTime(fields);
}
