/*
 * Splits a query into items first and decodes keys and values afterwards, so that an encoded "&"
 * or "=" ends up as text and splits nothing.
 */
#include "camera/query.h"

namespace corvane::camera_sim {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decoded text is not scanned again: "%2541" becomes "%41". The bound asks for two characters
    // after the "%", so "%4" at the end is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]);
      const int low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

std::vector<QueryItem> SplitQuery(std::string_view query) {
  std::vector<QueryItem> items;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    if (item.empty()) continue;
    const std::size_t equals = item.find('=');
    QueryItem parsed;
    // Without a "=" the position is npos and the whole item is the key. "a=" gives an empty value
    // with has_value set, which tells it from a bare "a".
    parsed.key = PercentDecode(item.substr(0, equals));
    if (equals != std::string_view::npos) {
      parsed.value = PercentDecode(item.substr(equals + 1));
      parsed.has_value = true;
    }
    items.push_back(std::move(parsed));
  }
  return items;
}

}  // namespace corvane::camera_sim
