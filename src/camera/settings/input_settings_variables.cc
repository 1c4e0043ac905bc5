#include "camera/settings/input_settings_variables.h"

#include <tinyxml.h>

#include <boost/lexical_cast.hpp>
#include <cstdlib>
#include <memory>

#include "camera/cgi/camera_params.h"
#include "camera/settings/variable_text.h"

namespace IS {

namespace {

using corvane::settings_text::ExtractLeading;

// An integer attribute: `absent` when missing, else its leading number (blanks and a sign allowed, held to
// the 32-bit range, 0 without digits).
std::int32_t IntAttribute(const TiXmlElement& element, const char* name, std::int32_t absent) {
  const char* text = element.Attribute(name);
  return text == nullptr ? absent : LeadingNumber(text);
}

}  // namespace

template <typename T>
bool StepVariable<T>::WriteXml(const boost::shared_ptr<StepVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(slot->name);
  element->SetAttribute("Value", std::to_string(slot->value));
  if ((slot->presence & kStepsPresent) != 0)
    element->SetAttribute("Steps",
                          corvane::settings_text::JoinSteps(slot->steps, [](T step) { return std::to_string(step); }));
  parent->LinkEndChild(element.release());
  return true;
}

template <typename T>
bool StepVariable<T>::ReadXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  // strtol as it stands: no check of what follows the number. Held to T like any other conversion.
  if (const char* text = element->Attribute("Value")) value = static_cast<T>(std::strtol(text, nullptr, 10));
  if (const char* steps = element->Attribute("Steps")) SetSteps(steps, kStepsPresent);
  return true;
}

template <typename T>
void StepVariable<T>::SetSteps(std::string_view text, std::uint16_t bits) {
  steps.clear();
  for (const std::string_view piece : corvane::settings_text::SplitSteps(text))
    steps.push_back(boost::lexical_cast<T>(piece));
  presence |= bits;
}

template <typename T>
bool RangeVariable<T>::WriteXml(const boost::shared_ptr<RangeVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(slot->name);
  element->SetAttribute("Value", std::to_string(slot->value));
  if ((slot->presence & kMinPresent) != 0) element->SetAttribute("Min", std::to_string(slot->min));
  if ((slot->presence & kMaxPresent) != 0) element->SetAttribute("Max", std::to_string(slot->max));
  parent->LinkEndChild(element.release());
  return true;
}

template <typename T>
bool RangeVariable<T>::ReadXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  if (const char* text = element->Attribute("Value")) {
    if (!ExtractLeading(text, value)) return false;
  }
  if (const char* text = element->Attribute("Min")) {
    min = boost::lexical_cast<T>(text);
    presence |= kMinPresent;
  }
  if (const char* text = element->Attribute("Max")) {
    max = boost::lexical_cast<T>(text);
    presence |= kMaxPresent;
  }
  return true;
}

bool ButtonVariable::WriteXml(const boost::shared_ptr<ButtonVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  parent->LinkEndChild(new TiXmlElement(slot->name));
  return true;
}

bool ButtonVariable::ReadXml(const TiXmlElement* element) { return element != nullptr; }

void ButtonVariable::Apply(std::int32_t& state, std::int32_t value) {
  if (value == -1 || value == 1) {
    state = 1;
  } else if (value == 0) {
    state = 0;
  }
}

void WdrVariable::SetStrengthRange(unsigned min, unsigned max, std::uint16_t bits) {
  if (!strength) strength.reset(new RangeVariable<unsigned>(name));
  strength->min = min;
  strength->max = max;
  strength->presence |= bits;
}

bool WdrVariable::WriteXml(const boost::shared_ptr<WdrVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  RangeVariable<unsigned>::WriteXml(slot->strength, parent);
  if (slot->autoState == kAutoOn) {
    if (TiXmlElement* written = parent->FirstChildElement("WDR")) written->SetAttribute("Auto", "1");
  }
  return true;
}

bool WdrVariable::ReadXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  if (!strength) SetStrengthRange(0, 0, 0);
  if (!strength->ReadXml(element)) return false;
  // Only values of 1 and more reach Set, which takes 1 alone: an absent "Auto" (-1) or 0 leaves the state.
  const std::int32_t automatic = IntAttribute(*element, "Auto", -1);
  if (automatic >= 1) ButtonVariable::Apply(autoState, automatic);
  return true;
}

bool ZFIVariable::WriteXml(const boost::shared_ptr<ZFIVariable>& slot, TiXmlElement* parent) {
  if (!slot || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(slot->name);
  element->SetAttribute("Zoom", slot->zoom ? 1 : 0);
  element->SetAttribute("Focus", slot->focus ? 1 : 0);
  element->SetAttribute("Iris", slot->iris ? 1 : 0);
  parent->LinkEndChild(element.release());
  return true;
}

bool ZFIVariable::ReadXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  const auto flag = [element](const char* name) { return IntAttribute(*element, name, 0) != 0 ? 1 : 0; };
  Set(flag("Zoom"), flag("Focus"), flag("Iris"));
  return true;
}

void ZFIVariable::Set(std::int32_t zoomValue, std::int32_t focusValue, std::int32_t irisValue) {
  const auto apply = [](bool& flag, std::int32_t value) {
    if (value == 1) {
      flag = true;
    } else if (value == 0) {
      flag = false;
    }
  };
  apply(zoom, zoomValue);
  apply(focus, focusValue);
  apply(iris, irisValue);
}

template struct StepVariable<unsigned>;
template struct RangeVariable<unsigned>;

}  // namespace IS
