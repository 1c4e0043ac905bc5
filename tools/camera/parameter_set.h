// The simulated camera's stored parameters: the camera's own names, with dots or underscores, each with its
// text value, in the order the model gives them (a full getparam answer lists them in that order).
//
// A request may name a parameter in its setparam form, with every "." written as "_" (that is how names
// found in a getparam answer are written back). Find accepts either form: the name exactly as stored first,
// else the stored name whose setparam form it is.
//
// Not thread-safe: the camera's state is guarded by its owner.
#ifndef CORVANE_TOOLS_CAMERA_PARAMETER_SET_H_
#define CORVANE_TOOLS_CAMERA_PARAMETER_SET_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane::camera_sim {

// `name` with every "." replaced by "_".
std::string SetparamForm(std::string_view name);

// A parameter's name is letters, digits, "_", "." and "-"; its value holds no control character, so that
// every answer line stays one line.
bool IsParameterName(std::string_view name);
bool IsParameterValue(std::string_view value);

class ParameterSet {
 public:
  struct Entry {
    std::string name;
    std::string value;
  };

  // The entry that `name` denotes (exact name first, then setparam form), or null.
  const Entry* Find(std::string_view name) const;
  Entry* Find(std::string_view name);
  // The value of the entry that `name` denotes, or null.
  const std::string* Value(std::string_view name) const;

  // Replaces the value of the entry that `name` denotes; adds `name` at the end when there is none.
  void Set(std::string_view name, std::string_view value);
  // Removes the entry that `name` denotes; false when there is none.
  bool Remove(std::string_view name);

  // The entries of a group: those named `group` or beginning with `group` and then "_" or ".", in order.
  std::vector<const Entry*> Group(std::string_view group) const;

  const std::vector<Entry>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::size_t IndexOf(std::string_view name) const;  // entries_.size() when none
  void Reindex();

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;
  // Each setparam form, to the first entry that has it.
  std::unordered_map<std::string, std::size_t> by_setparam_form_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_PARAMETER_SET_H_
