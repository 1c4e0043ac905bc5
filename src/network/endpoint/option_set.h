// ipcam::OptionSet: name/value options with the text form "#name=value#name=value", optionally checked
// against a schema of allowed values per name. Plain value; not shared between threads.
#ifndef CORVANE_NETWORK_ENDPOINT_OPTION_SET_H_
#define CORVANE_NETWORK_ENDPOINT_OPTION_SET_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace ipcam {

class OptionSet {
 public:
  // Results of the operations below.
  static constexpr std::int32_t kNone = 0;          // Parse: nothing rejected; Erase: absent
  static constexpr std::int32_t kUnknownName = 1;   // Parse: a name the schema does not know
  static constexpr std::int32_t kInvalidValue = 2;  // Parse: a value the schema does not allow
  static constexpr std::int32_t kGetInvalid = 1;    // Get: the stored value failed validation
  static constexpr std::int32_t kGetAbsent = 2;
  static constexpr std::int32_t kGetFound = 3;
  static constexpr std::int32_t kAdded = 4;  // Set
  static constexpr std::int32_t kReplaced = 5;
  static constexpr std::int32_t kErased = 6;

  // What a value that failed validation is stored as.
  static constexpr const char* kInvalidMarker = "_invalid_";

  // Without a schema every option is accepted.
  OptionSet() = default;
  // A schema of `count` texts "name:value,value|value" (split at ':', ',', blank and '|'); the value "*"
  // allows any value. A null list or a null first text gives no schema.
  OptionSet(const char* const* schema, std::size_t count);

  // Replaces the values by the items of "#name=value&name=value", lower-cased; an item that is not exactly
  // one name and one value is ignored. With a schema an unknown name is skipped (kUnknownName) and a value
  // it does not allow is stored as "_invalid_" (kInvalidValue). Returns the code of the last rejected item.
  std::int32_t Parse(const std::string& text);
  // "#name=value" for each valid value, in name order.
  std::string ToString() const;
  // The value, or "" when absent or invalid.
  std::string Value(const std::string& name) const;
  std::int32_t Get(const std::string& name, std::string& out) const;
  // Stores the value as given, without validation.
  std::int32_t Set(const std::string& name, const std::string& value);
  std::int32_t Erase(const std::string& name);
  // Removes every value; the schema stays.
  void Clear() { values_.clear(); }

  bool validates() const { return validate_ != 0; }
  bool invalid() const { return invalid_ != 0; }

  void swap(OptionSet& other) noexcept;

 private:
  // Ordered, so that the text form, which equality compares, does not depend on the order of insertion.
  std::map<std::string, std::string> values_;
  std::uint8_t validate_ = 0;
  std::uint8_t invalid_ = 0;
  std::unordered_map<std::string, std::set<std::string>> schema_;
};

inline void swap(OptionSet& a, OptionSet& b) noexcept { a.swap(b); }

}  // namespace ipcam

#endif  // CORVANE_NETWORK_ENDPOINT_OPTION_SET_H_
