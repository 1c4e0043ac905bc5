#include "legacy/framing/parameter_sets.h"

#include <algorithm>

namespace corvane::legacy {

bool ParameterSetStore::Store(std::span<const std::uint8_t> nal) {
  const std::size_t size = sizeof kStartCode + nal.size();
  const auto same = [&](const std::vector<std::uint8_t>& set) {
    return set.size() == size && std::equal(nal.begin(), nal.end(), set.begin() + sizeof kStartCode);
  };
  if (std::any_of(sets_.begin(), sets_.end(), same)) return true;
  if (size > capacity_ - total_) return false;
  std::vector<std::uint8_t>& set = sets_.emplace_back(std::begin(kStartCode), std::end(kStartCode));
  set.insert(set.end(), nal.begin(), nal.end());
  total_ += size;
  return true;
}

void ParameterSetStore::Clear() {
  sets_.clear();
  total_ = 0;
}

}  // namespace corvane::legacy
