// Error texts of the legacy streams. A stream that fails hands its text to the legacy input, which logs it;
// texts built from a format are cut at 255 characters, as every legacy error text is.
#ifndef CORVANE_LEGACY_TEXT_ERROR_TEXT_H_
#define CORVANE_LEGACY_TEXT_ERROR_TEXT_H_

#include <cstddef>
#include <string>

namespace corvane::legacy {

inline constexpr std::size_t kMaxErrorText = 255;

// printf into a text of at most kMaxErrorText characters.
std::string ErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvane::legacy

#endif  // CORVANE_LEGACY_TEXT_ERROR_TEXT_H_
