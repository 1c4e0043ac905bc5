#include "network/endpoint/option_set.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <string_view>
#include <vector>

namespace ipcam {
namespace {

constexpr const char* kAnyValue = "*";

// The pieces between any two separators, empty ones included; an empty text is one empty piece.
std::vector<std::string> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find_first_of(separators, start);
    pieces.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

}  // namespace

OptionSet::OptionSet(const char* const* schema, std::size_t count) {
  if (schema == nullptr || schema[0] == nullptr) return;
  validate_ = 1;
  for (std::size_t i = 0; i < count; ++i) {
    if (schema[i] == nullptr) continue;
    const std::vector<std::string> pieces = Split(schema[i], ":, |");
    auto& allowed = schema_[pieces.front()];
    allowed.insert(pieces.begin() + 1, pieces.end());
  }
}

std::int32_t OptionSet::Parse(const std::string& text) {
  values_.clear();
  invalid_ = 0;
  std::int32_t result = kNone;
  if (text.empty()) return result;
  for (const std::string& item : Split(text, "#&")) {
    std::vector<std::string> pair = Split(item, "=");
    if (pair.size() != 2) continue;
    std::string name = boost::algorithm::to_lower_copy(pair[0]);
    std::string value = boost::algorithm::to_lower_copy(pair[1]);
    if (validate_ != 0) {
      const auto allowed = schema_.find(name);
      if (allowed == schema_.end()) {
        result = kUnknownName;
        continue;
      }
      if (!allowed->second.contains(value) && !allowed->second.contains(kAnyValue)) {
        value = kInvalidMarker;
        invalid_ = 1;
        result = kInvalidValue;
      }
    }
    values_[std::move(name)] = std::move(value);
  }
  return result;
}

std::string OptionSet::ToString() const {
  std::string text;
  for (const auto& [name, value] : values_) {
    if (value != kInvalidMarker) text.append("#").append(name).append("=").append(value);
  }
  return text;
}

std::string OptionSet::Value(const std::string& name) const {
  const auto found = values_.find(name);
  if (found == values_.end() || found->second == kInvalidMarker) return {};
  return found->second;
}

std::int32_t OptionSet::Get(const std::string& name, std::string& out) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return kGetAbsent;
  if (found->second == kInvalidMarker) return kGetInvalid;
  out = found->second;
  return kGetFound;
}

std::int32_t OptionSet::Set(const std::string& name, const std::string& value) {
  const auto [entry, added] = values_.insert_or_assign(name, value);
  return added ? kAdded : kReplaced;
}

std::int32_t OptionSet::Erase(const std::string& name) { return values_.erase(name) != 0 ? kErased : kNone; }

void OptionSet::swap(OptionSet& other) noexcept {
  values_.swap(other.values_);
  std::swap(validate_, other.validate_);
  std::swap(invalid_, other.invalid_);
  schema_.swap(other.schema_);
}

}  // namespace ipcam
