/*
 * Looks up camera parameters that may go by several names, and converts the text of names and
 * values. Both FindParam overloads share one template search, and FindValue builds on it to return
 * a copy of the value instead of an iterator. The remaining functions are independent text
 * helpers. Nothing here keeps state between calls.
 */
#include "camera/cgi/camera_params.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace {

constexpr std::size_t kMaxParamName = 127;

// The order of the candidates is their priority: the first name present wins, even if later ones
// exist too.
template <typename Candidates>
bool FindFirst(const CameraParams& params, const Candidates& candidates, CameraParams::const_iterator& out) {
  // With no candidates `out` stays untouched, whereas a failed search sets it to end(), so callers
  // must go by the result.
  if (candidates.size() == 0) return false;
  for (const auto& name : candidates) {
    const auto found = params.find(std::string(name));
    if (found != params.end()) {
      out = found;
      return true;
    }
  }
  out = params.end();
  return false;
}

}  // namespace

bool FindParam(const CameraParams& params, const std::vector<std::string>& candidates,
               CameraParams::const_iterator& out) {
  return FindFirst(params, candidates, out);
}

bool FindParam(const CameraParams& params, std::initializer_list<std::string_view> candidates,
               CameraParams::const_iterator& out) {
  return FindFirst(params, candidates, out);
}

std::optional<std::string> FindValue(const CameraParams& params, std::initializer_list<std::string_view> candidates) {
  CameraParams::const_iterator found;
  if (!FindParam(params, candidates, found)) return std::nullopt;
  return found->second;
}

std::string SetparamName(std::string_view name) {
  std::string result(name);
  for (char& c : result)
    if (c == '.') c = '_';
  return result;
}

// Skips leading white space, takes one optional sign and stops at the first non-digit: " -12px"
// gives -12, and text without leading digits gives 0.
std::int32_t LeadingNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::int64_t value = 0;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    value = value * 10 + (text[at] - '0');
    // Capping after each digit keeps the next multiplication by ten far inside 64 bits, however
    // long the number is.
    if (value > kLimit) value = kLimit + 1;  // held just past the limit; clamped below
  }
  // "-2147483648" also reaches the held value and comes out exactly as the 32-bit minimum.
  if (negative) return static_cast<std::int32_t>(value > kLimit ? -kLimit - 1 : -value);
  return static_cast<std::int32_t>(value > kLimit ? kLimit : value);
}

bool EqualsNoCase(std::string_view text, std::string_view expected) {
  // Passing both ends makes texts of different length unequal.
  return std::equal(text.begin(), text.end(), expected.begin(), expected.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string Lowercase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string ParamName(const char* format, ...) {
  char text[kMaxParamName + 1];
  va_list arguments;
  va_start(arguments, format);
  // Longer names are cut to 127 characters, and the arguments must match the format's conversions.
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}
