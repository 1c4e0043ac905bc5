#include "camera/settings/variable_text.h"

namespace corvane::settings_text {

std::vector<std::string_view> SplitSteps(std::string_view text) {
  constexpr std::string_view kSeparators = ",|:\"";
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(kSeparators, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace corvane::settings_text
