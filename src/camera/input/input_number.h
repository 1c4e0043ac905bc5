// Numbers that a video input takes from the host or a camera, read and converted so that no value can
// overflow or turn a float into an undefined integer: every value is checked, held to its range, or skipped.
// Pure functions.
#ifndef CORVANE_CAMERA_INPUT_INPUT_NUMBER_H_
#define CORVANE_CAMERA_INPUT_INPUT_NUMBER_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace corvane::input {

// The decimal integer at the start of `text`: blanks, an optional sign and at least one digit; what follows
// the digits is not read. Nothing when there are no digits or the number does not fit in 32 bits.
std::optional<std::int32_t> ParseDecimal(std::string_view text);

// `value` truncated toward zero and held to the 32-bit range; a NaN gives 0.
inline std::int32_t TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// `value` truncated toward zero and held to 0..limit (0 for a NaN or a negative limit).
inline std::int32_t TruncToRange(double value, std::int32_t limit) {
  if (limit <= 0 || !(value > 0.0)) return 0;
  if (value >= static_cast<double>(limit)) return limit;
  return static_cast<std::int32_t>(value);
}

// A 64-bit intermediate held to the 32-bit range.
inline std::int32_t Saturate(std::int64_t value) {
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

}  // namespace corvane::input

#endif  // CORVANE_CAMERA_INPUT_INPUT_NUMBER_H_
