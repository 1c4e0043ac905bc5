#include "legacy/text/request_text.h"

#include <algorithm>

namespace corvane::legacy {

bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

std::string WithoutAuthorizationValue(std::string_view request) {
  static constexpr std::string_view kField = "Authorization: ";
  std::string shown;
  shown.reserve(request.size());
  std::size_t line = 0;
  while (line < request.size()) {
    const std::size_t end = request.find("\r\n", line);
    const std::size_t stop = end == std::string_view::npos ? request.size() : end;
    const std::string_view text = request.substr(line, stop - line);
    shown += text.starts_with(kField) ? kField : text;
    if (end == std::string_view::npos) break;
    shown += "\r\n";
    line = end + 2;
  }
  return shown;
}

}  // namespace corvane::legacy
