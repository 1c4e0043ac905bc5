#include "camera/settings/input_settings.h"

#include <tinyxml.h>

namespace IS {

namespace {

// Reads the child of `parent` named like the variable into the slot: made when absent, emptied when the read
// fails. True when it was read.
template <typename Variable>
bool ReadChild(boost::shared_ptr<Variable>& slot, const TiXmlElement& parent, const char* name) {
  const TiXmlElement* child = parent.FirstChildElement(name);
  if (child == nullptr) return false;
  if (!slot) slot.reset(new Variable(name));
  if (!slot->ReadXml(child)) {
    slot.reset();
    return false;
  }
  return true;
}

}  // namespace

InputSettings::~InputSettings() = default;

bool InputSettings::WriteXml(TiXmlElement* parent) const {
  if (parent == nullptr) return false;
  bool wrote = StepVariable<unsigned>::WriteXml(Mirror, parent);
  wrote |= StepVariable<unsigned>::WriteXml(Rotation, parent);
  wrote |= ButtonVariable::WriteXml(Focus, parent);
  wrote |= WdrVariable::WriteXml(WDR, parent);
  wrote |= ZFIVariable::WriteXml(ZFI, parent);
  return wrote;
}

bool InputSettings::ReadXml(const TiXmlElement* parent) {
  if (parent == nullptr) return false;
  bool read = ReadChild(Mirror, *parent, "Mirror");
  read |= ReadChild(Rotation, *parent, "Rotation");
  read |= ReadChild(Focus, *parent, "Focus");
  read |= ReadChild(WDR, *parent, "WDR");
  read |= ReadChild(ZFI, *parent, "ZFI");
  return read;
}

bool WriteInputSettingsXml(const boost::shared_ptr<InputSettings>& settings, TiXmlElement* parent) {
  return settings && settings->WriteXml(parent);
}

}  // namespace IS
