// Text helpers shared by the settings variables of both models: the steps of a "Steps" text and the leading
// number of a "Value" text. Pure functions.
#ifndef CORVANE_CAMERA_SETTINGS_VARIABLE_TEXT_H_
#define CORVANE_CAMERA_SETTINGS_VARIABLE_TEXT_H_

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::settings_text {

// The non-empty pieces of a "Steps" text, cut at every , | : and ".
std::vector<std::string_view> SplitSteps(std::string_view text);

// The leading number of `text` as formatted stream extraction reads it: blanks skipped, the number ends at
// the first character that cannot continue it. False, and `out` untouched, when no number can be read or it
// does not fit.
template <typename T>
bool ExtractLeading(const char* text, T& out) {
  std::istringstream stream(text);
  T number{};
  if (!(stream >> number)) return false;
  out = number;
  return true;
}

// The pieces joined with "," and no blanks.
template <typename Steps, typename ToText>
std::string JoinSteps(const Steps& steps, ToText toText) {
  std::string joined;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i != 0) joined += ',';
    joined += toText(steps[i]);
  }
  return joined;
}

}  // namespace corvane::settings_text

#endif  // CORVANE_CAMERA_SETTINGS_VARIABLE_TEXT_H_
