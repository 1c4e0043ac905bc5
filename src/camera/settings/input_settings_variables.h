// The variables of the image-settings model (namespace IS): one image setting of a video channel, written to
// and read from one element of host XML. They are not the stream-settings variables of namespace SS; their
// attributes and rules differ.
//
//   StepVariable<unsigned>   "Value", and "Steps" (decimal, joined with ",") when the steps are present
//   RangeVariable<unsigned>  "Value", then "Min" and "Max" when present
//   ButtonVariable           the bare element
//   WdrVariable              its strength's range element (named like the WDR variable), "Auto"="1" when on
//   ZFIVariable              "Zoom", "Focus", "Iris", each 1 or 0
//
// Variables are held through boost::shared_ptr; an empty slot means the channel lacks the setting. A step
// text or a "Min"/"Max" that is not a whole unsigned number throws boost::bad_lexical_cast out of the read.
// Loop thread only.
#ifndef CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_VARIABLES_H_
#define CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_VARIABLES_H_

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TiXmlElement;

namespace IS {

enum Presence : std::uint16_t {
  kCreated = 1,
  kMinPresent = 2,
  kMaxPresent = 4,
  kStepsPresent = 8,
};

template <typename T>
struct StepVariable {
  std::string name;
  std::vector<T> steps;
  T value = 0;
  std::uint16_t presence = kCreated;

  StepVariable() = default;
  explicit StepVariable(std::string variableName) : name(std::move(variableName)) {}

  // False for an empty slot or no parent.
  static bool WriteXml(const boost::shared_ptr<StepVariable>& slot, TiXmlElement* parent);
  // False without element. "Value" is read like strtol (base 10, a text without digits gives 0); "Steps"
  // goes through SetSteps with the Steps bit. True.
  bool ReadXml(const TiXmlElement* element);
  // Replaces the steps with the pieces of `text` cut at any of , | : " (empty pieces dropped), each read whole
  // as an unsigned number; then ORs `bits` into presence.
  void SetSteps(std::string_view text, std::uint16_t bits);
};

template <typename T>
struct RangeVariable {
  std::string name;
  T min = 0;
  T max = 0;
  T value = 0;
  std::uint16_t presence = kCreated;

  RangeVariable() = default;
  explicit RangeVariable(std::string variableName) : name(std::move(variableName)) {}

  // False for an empty slot or no parent.
  static bool WriteXml(const boost::shared_ptr<RangeVariable>& slot, TiXmlElement* parent);
  // False without element, and false at once when a present "Value" holds no leading unsigned number.
  // "Min" and "Max" are read whole and set their presence bits. True.
  bool ReadXml(const TiXmlElement* element);
};

struct ButtonVariable {
  std::string name;
  std::uint16_t presence = kCreated;
  std::int32_t state = 0;  // 1 on, 0 off

  ButtonVariable() = default;
  explicit ButtonVariable(std::string variableName) : name(std::move(variableName)) {}

  static bool WriteXml(const boost::shared_ptr<ButtonVariable>& slot, TiXmlElement* parent);
  // True for any element; false without one.
  bool ReadXml(const TiXmlElement* element);
  // -1 or 1 turn the state on, 0 off; any other value leaves it.
  void Set(std::int32_t value) { Apply(state, value); }
  static void Apply(std::int32_t& state, std::int32_t value);
};

struct WdrVariable {
  enum AutoState : std::int32_t { kAutoOff = 0, kAutoOn = 1, kAutoNeverSet = 2 };

  std::string name;
  std::uint16_t presence = kCreated;
  std::int32_t autoState = kAutoNeverSet;
  boost::shared_ptr<RangeVariable<unsigned>> strength;  // named like this variable

  WdrVariable() = default;
  explicit WdrVariable(std::string variableName) : name(std::move(variableName)) {}

  // Makes the strength when absent (presence kCreated), sets its bounds and ORs `bits` into its presence.
  void SetStrengthRange(unsigned min, unsigned max, std::uint16_t bits);
  // Writes the strength (when it exists), then "Auto"="1" on parent's "WDR" child when Auto is on. False for
  // an empty slot or no parent.
  static bool WriteXml(const boost::shared_ptr<WdrVariable>& slot, TiXmlElement* parent);
  // The strength (made when absent) is read from the element as a range variable; a failed read gives false.
  // Then an "Auto" of 1 turns Auto on; an absent "Auto", 0, or 2 and more leave it. True.
  bool ReadXml(const TiXmlElement* element);
};

struct ZFIVariable {
  std::string name;
  bool zoom = false;
  bool focus = false;
  bool iris = false;

  ZFIVariable() = default;
  explicit ZFIVariable(std::string variableName) : name(std::move(variableName)) {}

  static bool WriteXml(const boost::shared_ptr<ZFIVariable>& slot, TiXmlElement* parent);
  // "Zoom", "Focus", "Iris" (0 when absent): non-zero turns the flag on, zero off. False without element.
  bool ReadXml(const TiXmlElement* element);
  // Each argument: 1 turns its flag on, 0 off, any other value (2 by custom) leaves it.
  void Set(std::int32_t zoomValue, std::int32_t focusValue, std::int32_t irisValue);
};

}  // namespace IS

#endif  // CORVANE_CAMERA_SETTINGS_INPUT_SETTINGS_VARIABLES_H_
