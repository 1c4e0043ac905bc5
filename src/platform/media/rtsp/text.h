// Small text helpers for the RTSP, HTTP and SDP parsers: ASCII case, blanks, numbers and lists.
//
// Everything here reads a std::string_view and never reads past its end; nothing allocates except the
// functions that return a std::string. Only US-ASCII letters change case, so a byte above 0x7F passes through.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_TEXT_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_TEXT_H_

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace media {

constexpr char ToLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// Orders names without regard to ASCII case; usable as the comparator of a std::map with string_view look-up.
struct IgnoreCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A control character other than a tab (RFC 5234 CTL minus HTAB): never allowed inside a header value.
constexpr bool IsControl(char c) { return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F; }
// A character of an RFC 2616 / RFC 7230 token (method names, header names, authentication schemes).
bool IsTokenChar(char c);
bool IsToken(std::string_view text);
bool HoldsControl(std::string_view text);

// The text without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);

// At most `max_bytes` of peer text fit for an error message: bytes outside printable ASCII become '?'.
std::string Printable(std::string_view text, std::size_t max_bytes = 64);

// The pieces between separators, each trimmed of blanks; empty pieces are kept (callers skip them).
std::vector<std::string_view> SplitTrimmed(std::string_view text, char separator);

// Unsigned decimal digits only: no sign, no blanks, no overflow of T. Nothing for anything else.
template <typename T>
std::optional<T> ParseDecimal(std::string_view text) {
  static_assert(std::is_unsigned_v<T>);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Hexadecimal digits only (either case), at most as many as fit in T.
template <typename T>
std::optional<T> ParseHex(std::string_view text) {
  static_assert(std::is_unsigned_v<T>);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_TEXT_H_
