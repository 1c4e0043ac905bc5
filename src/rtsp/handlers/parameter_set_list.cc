#include "rtsp/handlers/parameter_set_list.h"

#include <algorithm>

bool ParameterSetList::Contains(Unit unit) const {
  return std::any_of(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(size_),
                     [&](const std::vector<std::uint8_t>& entry) { return std::ranges::equal(entry, unit); });
}

bool ParameterSetList::Append(Unit unit) {
  if (full()) return false;
  if (size_ == entries_.size()) entries_.emplace_back();
  entries_[size_].assign(unit.begin(), unit.end());
  ++size_;
  return true;
}

void ParameterSetList::Replace(std::size_t index, Unit unit) { entries_[index].assign(unit.begin(), unit.end()); }
