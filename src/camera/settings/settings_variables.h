// The variables of the stream-settings model: one adjustable value of a stream's rate control, which writes
// itself to, and reads itself from, one element of the host's XML.
//
// Two kinds exist. SS::RangeVariable<unsigned> is a number with optional bounds; its element carries "Value",
// then "Min" and "Max" when they are present, in decimal. SS::StepVariable<std::string> is a text with an
// optional list of allowed values; its element carries "Value" and, when the steps are present, "Steps" (the
// steps joined with ",", no blanks). Neither element has children.
//
// Variables are always held through boost::shared_ptr: an empty slot means the setting does not exist. The
// slot operations below create, fill or empty a slot; nothing else owns a variable. Loop thread only.
//
// A "Min" or "Max" that is not a whole unsigned number (an optional sign, then decimal digits) throws
// boost::bad_lexical_cast out of the read; fields read before it keep their new values. The processing loop
// reports the exception and abandons the host message.
#ifndef CORVANE_CAMERA_SETTINGS_SETTINGS_VARIABLES_H_
#define CORVANE_CAMERA_SETTINGS_SETTINGS_VARIABLES_H_

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TiXmlElement;

namespace SS {

// Presence bits of a variable.
enum Presence : std::uint16_t {
  kCreated = 1,       // set when the variable is made
  kMinPresent = 2,    // range: min is meaningful
  kMaxPresent = 4,    // range: max is meaningful
  kStepsPresent = 8,  // step: steps are meaningful
};

template <typename T>
struct RangeVariable {
  std::string name;  // element name, e.g. "Quality", "TargetBitrate"
  T min = 0;
  T max = 0;
  T value = 0;
  std::uint16_t presence = kCreated;

  RangeVariable() = default;
  explicit RangeVariable(std::string variableName) : name(std::move(variableName)) {}
  RangeVariable(std::string variableName, T value, T min, T max, std::uint16_t presence)
      : name(std::move(variableName)), min(min), max(max), value(value), presence(presence) {}

  bool HasMin() const { return (presence & kMinPresent) != 0; }
  bool HasMax() const { return (presence & kMaxPresent) != 0; }

  // Appends the variable's element as parent's last child. False, and nothing written, for an empty slot or
  // no parent.
  static bool WriteXml(const boost::shared_ptr<RangeVariable>& slot, TiXmlElement* parent);
  // Reads the element into the variable. "Value" is read as a leading unsigned number (blanks skipped, the
  // rest ignored); when none can be read, or it overflows, the result is false at once. "Min" and "Max" are
  // read whole and set their presence bits. Absent attributes leave their fields (and bits) as they were.
  static bool ReadXml(const TiXmlElement& element, RangeVariable& variable);
};

template <typename T>
struct StepVariable {
  std::string name;
  std::vector<T> steps;
  T value{};
  std::uint16_t presence = kCreated;

  StepVariable() = default;
  explicit StepVariable(std::string variableName) : name(std::move(variableName)) {}

  bool HasSteps() const { return (presence & kStepsPresent) != 0; }

  // Appends the variable's element to parent. False, and nothing written, for an empty slot or no parent.
  static bool WriteXml(const boost::shared_ptr<StepVariable>& slot, TiXmlElement* parent);
  // Reads parent's first child element called `name`. Without one: false. When it has no "Steps" it is the
  // range form of the setting: nothing changes, and the result says whether the slot holds a variable.
  // Otherwise the slot is filled (made when empty): "Value" taken as it stands, the steps rebuilt from
  // "Steps" cut at any of , | : " (empty pieces dropped), and the result is true.
  static bool ReadXml(boost::shared_ptr<StepVariable>& slot, const TiXmlElement* parent, const std::string& name);
};

using RangeSlot = boost::shared_ptr<RangeVariable<unsigned>>;
using StepSlot = boost::shared_ptr<StepVariable<std::string>>;

// Reads parent's first child element called `name` into the slot, making the variable when the slot is empty.
// No such child: false, slot untouched. A failed read empties the slot (also a variable that was there) and
// gives false.
bool ReadRangeEntry(RangeSlot& slot, const TiXmlElement* parent, const std::string& name);

}  // namespace SS

#endif  // CORVANE_CAMERA_SETTINGS_SETTINGS_VARIABLES_H_
