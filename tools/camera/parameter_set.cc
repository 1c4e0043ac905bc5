/*
 * Keeps parameters in a vector for their order and finds them through two hash maps, which lead
 * from the stored name and from its setparam form to a position in that vector. Lookups, writes
 * and removals share one search, so they agree on which entry a name denotes. Pointers handed out
 * last only until an entry is added or removed.
 */
#include "camera/parameter_set.h"

#include <algorithm>

namespace corvane::camera_sim {

std::string SetparamForm(std::string_view name) {
  std::string form(name);
  std::replace(form.begin(), form.end(), '.', '_');
  return form;
}

bool IsParameterName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '-') return false;
  }
  return true;
}

bool IsParameterValue(std::string_view value) {
  for (const char c : value) {
    // Where char is signed, the bytes of UTF-8 text would compare below 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::size_t ParameterSet::IndexOf(std::string_view name) const {
  const std::string key(name);
  if (const auto exact = by_name_.find(key); exact != by_name_.end()) return exact->second;
  // The match goes one way: with a.b stored, a_b finds it, but with only a_b stored, a.b finds
  // nothing and Set adds it as a second entry.
  if (const auto form = by_setparam_form_.find(key); form != by_setparam_form_.end()) return form->second;
  return entries_.size();
}

const ParameterSet::Entry* ParameterSet::Find(std::string_view name) const {
  const std::size_t index = IndexOf(name);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

ParameterSet::Entry* ParameterSet::Find(std::string_view name) {
  const std::size_t index = IndexOf(name);
  return index < entries_.size() ? &entries_[index] : nullptr;
}

const std::string* ParameterSet::Value(std::string_view name) const {
  const Entry* entry = Find(name);
  return entry != nullptr ? &entry->value : nullptr;
}

void ParameterSet::Set(std::string_view name, std::string_view value) {
  if (Entry* entry = Find(name)) {
    entry->value = value;
    return;
  }
  const std::size_t index = entries_.size();
  entries_.push_back({std::string(name), std::string(value)});
  by_name_.emplace(entries_.back().name, index);
  // emplace leaves an existing key alone, so when two names share a form the earlier entry keeps
  // it.
  by_setparam_form_.emplace(SetparamForm(name), index);
}

bool ParameterSet::Remove(std::string_view name) {
  const std::size_t index = IndexOf(name);
  if (index == entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  // Later entries have moved down one place, and a form that the removed entry shared now passes
  // to the next entry that has it.
  Reindex();
  return true;
}

std::vector<const ParameterSet::Entry*> ParameterSet::Group(std::string_view group) const {
  std::vector<const Entry*> members;
  for (const Entry& entry : entries_) {
    const std::string_view name = entry.name;
    if (name.substr(0, group.size()) != group) continue;
    // The group net takes net, net_ip and net.ip but not network. The size test comes first so
    // that the index stays inside the name.
    if (name.size() == group.size() || name[group.size()] == '_' || name[group.size()] == '.') {
      members.push_back(&entry);
    }
  }
  return members;
}

void ParameterSet::Reindex() {
  by_name_.clear();
  by_setparam_form_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    by_name_.emplace(entries_[i].name, i);
    by_setparam_form_.emplace(SetparamForm(entries_[i].name), i);
  }
}

}  // namespace corvane::camera_sim
