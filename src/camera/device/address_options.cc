#include "camera/device/address_options.h"

#include <iterator>
#include <vector>

namespace {

// Splits at every separator; each separator ends a part, so adjacent ones give empty parts.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find_first_of(separators); at != std::string_view::npos;
       at = text.find_first_of(separators, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

void AddressOptions::Parse(const std::string& text) {
  options_.clear();
  const std::size_t hash = text.find('#');
  if (hash == std::string::npos) {
    address_ = text;
    return;
  }
  address_ = text.substr(0, hash);
  for (const std::string_view item : Split(std::string_view(text).substr(hash + 1), "&#")) {
    const std::vector<std::string_view> parts = Split(item, "=:");
    if (parts.size() == 2) options_[std::string(parts[0])] = std::string(parts[1]);
  }
}

std::optional<std::string> AddressOptions::Find(std::string_view key) const {
  const auto found = options_.find(key);
  if (found == options_.end()) return std::nullopt;
  return found->second;
}

bool AddressOptions::GetOption(std::uint64_t index, std::string& key, std::string& value) const {
  if (index >= options_.size()) return false;
  const auto entry = std::next(options_.begin(), static_cast<std::ptrdiff_t>(index));
  key = entry->first;
  value = entry->second;
  return true;
}
