#include "legacy/text/error_text.h"

#include <cstdarg>
#include <cstdio>

namespace corvane::legacy {

std::string ErrorText(const char* format, ...) {
  char text[kMaxErrorText + 1];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  return written < 0 ? std::string() : std::string(text);
}

}  // namespace corvane::legacy
