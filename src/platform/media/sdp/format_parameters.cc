/*
 * Splits the text once, in the constructor, into a map that the look-ups read; Get and Number both
 * go through Find.
 */
#include "platform/media/sdp/format_parameters.h"

namespace media {

FormatParameters::FormatParameters(std::string_view text) {
  for (std::string_view piece : SplitTrimmed(text, ';')) {
    const std::size_t equals = piece.find('=');
    const std::string_view key = TrimBlanks(piece.substr(0, equals));
    if (key.empty()) continue;
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(piece.substr(equals + 1));
    // emplace keeps an existing entry, so "a=1;A=2" leaves a single key with the value 1.
    values_.emplace(std::string(key), std::string(value));
  }
}

const std::string* FormatParameters::Find(std::string_view key) const {
  const auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

// An absent key and a key with an empty value look alike here; Find tells them apart. The view
// points into the map.
std::string_view FormatParameters::Get(std::string_view key) const {
  const std::string* value = Find(key);
  return value ? std::string_view(*value) : std::string_view();
}

std::optional<std::uint32_t> FormatParameters::Number(std::string_view key) const {
  const std::string* value = Find(key);
  return value ? ParseDecimal<std::uint32_t>(*value) : std::nullopt;
}

}  // namespace media
