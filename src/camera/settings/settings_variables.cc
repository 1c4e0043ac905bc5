#include "camera/settings/settings_variables.h"

#include <tinyxml.h>

#include <boost/lexical_cast.hpp>
#include <memory>

#include "camera/settings/variable_text.h"

namespace SS {

using corvane::settings_text::ExtractLeading;

template <typename T>
bool RangeVariable<T>::WriteXml(const boost::shared_ptr<RangeVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(slot->name);
  element->SetAttribute("Value", std::to_string(slot->value));
  if (slot->HasMin()) element->SetAttribute("Min", std::to_string(slot->min));
  if (slot->HasMax()) element->SetAttribute("Max", std::to_string(slot->max));
  parent->LinkEndChild(element.release());
  return true;
}

template <typename T>
bool RangeVariable<T>::ReadXml(const TiXmlElement& element, RangeVariable& variable) {
  if (const char* value = element.Attribute("Value")) {
    if (!ExtractLeading(value, variable.value)) return false;
  }
  if (const char* min = element.Attribute("Min")) {
    variable.min = boost::lexical_cast<T>(min);
    variable.presence |= kMinPresent;
  }
  if (const char* max = element.Attribute("Max")) {
    variable.max = boost::lexical_cast<T>(max);
    variable.presence |= kMaxPresent;
  }
  return true;
}

template <typename T>
bool StepVariable<T>::WriteXml(const boost::shared_ptr<StepVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(slot->name);
  element->SetAttribute("Value", slot->value);
  if (slot->HasSteps()) {
    element->SetAttribute("Steps", corvane::settings_text::JoinSteps(slot->steps, [](const T& step) { return step; }));
  }
  parent->LinkEndChild(element.release());
  return true;
}

template <typename T>
bool StepVariable<T>::ReadXml(boost::shared_ptr<StepVariable>& slot, const TiXmlElement* parent,
                              const std::string& name) {
  if (parent == nullptr) return false;
  const TiXmlElement* element = parent->FirstChildElement(name);
  if (element == nullptr) return false;
  const char* steps = element->Attribute("Steps");
  if (steps == nullptr) return static_cast<bool>(slot);
  if (!slot) slot.reset(new StepVariable(name));
  if (const char* value = element->Attribute("Value")) slot->value = value;
  slot->steps.clear();
  for (const std::string_view piece : corvane::settings_text::SplitSteps(steps)) slot->steps.emplace_back(piece);
  slot->presence |= kStepsPresent;
  return true;
}

bool ReadRangeEntry(RangeSlot& slot, const TiXmlElement* parent, const std::string& name) {
  if (parent == nullptr) return false;
  const TiXmlElement* element = parent->FirstChildElement(name);
  if (element == nullptr) return false;
  if (!slot) slot.reset(new RangeVariable<unsigned>(name));
  if (!RangeVariable<unsigned>::ReadXml(*element, *slot)) {
    slot.reset();
    return false;
  }
  return true;
}

template struct RangeVariable<unsigned>;
template struct StepVariable<std::string>;

}  // namespace SS
