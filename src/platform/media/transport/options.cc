/*
 * Parses comma-separated option text into key and value pairs and finds keys by linear search. The
 * constructor stores through Upsert, so no key stands twice, and ReceiveBufferFloor reads its one
 * numeric option through Find.
 */
#include "platform/media/transport/options.h"

#include <algorithm>
#include <charconv>

#include "platform/media/rtsp/text.h"

namespace transport {

// A key given twice keeps its first place and its last value, as Upsert would have it.
Options::Options(std::string_view text) {
  for (std::string_view pair : media::SplitTrimmed(text, ',')) {
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    // Without "=" the position is npos and substr takes the whole pair as the key. Only the first
    // "=" splits, so "a=b=c" gives the key "a" and the value "b=c".
    const std::string_view key = media::TrimBlanks(pair.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : media::TrimBlanks(pair.substr(equals + 1));
    if (key.empty()) continue;
    Upsert(std::string(key), std::string(value));
  }
}

void Options::Upsert(const std::string& key, const std::string& value) {
  const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&key](const auto& pair) { return pair.first == key; });
  if (found != pairs_.end()) {
    found->second = value;
  } else {
    pairs_.emplace_back(key, value);
  }
}

bool Options::Find(const std::string& key, std::pair<std::string, std::string>& out) const {
  const auto found = std::find_if(pairs_.begin(), pairs_.end(), [&key](const auto& pair) { return pair.first == key; });
  if (found == pairs_.end()) return false;
  out = *found;
  return true;
}

std::string Options::Get(const std::string& key, const std::string& fallback) const {
  std::pair<std::string, std::string> pair;
  return Find(key, pair) ? pair.second : fallback;
}

int ReceiveBufferFloor(const Options& options) {
  std::pair<std::string, std::string> found;
  if (!options.Find("RBuffSize", found)) return 0;
  int bytes = 0;
  const char* end = found.second.data() + found.second.size();
  const auto [stop, error] = std::from_chars(found.second.data(), end, bytes);
  // The number must fill the whole value: "50000" gives 50000, while "50000k", "-1", an empty
  // value and one too large for int give 0.
  return error == std::errc() && stop == end && bytes > 0 ? bytes : 0;
}

}  // namespace transport
