#include "camera/settings/rate_control.h"

#include <tinyxml.h>

#include <cmath>
#include <limits>
#include <memory>

namespace SS {

namespace {

// An attribute whose text begins with '1' counts as set.
std::uint32_t FlagAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  return text != nullptr && text[0] == '1' ? kFlagSet : kFlagClear;
}

}  // namespace

bool BitrateXmlClass::WriteXml(const boost::shared_ptr<BitrateXmlClass>& entry, TiXmlElement* parent) {
  if (!entry || !entry->enabled || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(entry->name);
  if (entry->isDefault == kFlagSet) element->SetAttribute("Default", "1");
  if (entry->selected == kFlagSet) element->SetAttribute("Selected", "1");
  bool wrote = StepVariable<std::string>::WriteXml(entry->qualityStep, element.get());
  wrote |= RangeVariable<unsigned>::WriteXml(entry->qualityRange, element.get());
  wrote |= RangeVariable<unsigned>::WriteXml(entry->minimumBitrate, element.get());
  wrote |= RangeVariable<unsigned>::WriteXml(entry->maximumBitrate, element.get());
  wrote |= RangeVariable<unsigned>::WriteXml(entry->targetBitrate, element.get());
  if (wrote) parent->LinkEndChild(element.release());
  return wrote;
}

bool BitrateXmlClass::ReadXml(const TiXmlElement& element) {
  isDefault = FlagAttribute(element, "Default");
  selected = FlagAttribute(element, "Selected");
  bool read = ReadRangeEntry(qualityRange, &element, "Quality");
  read |= StepVariable<std::string>::ReadXml(qualityStep, &element, "Quality");
  read |= ReadRangeEntry(minimumBitrate, &element, "MinimumBitrate");
  read |= ReadRangeEntry(maximumBitrate, &element, "MaximumBitrate");
  read |= ReadRangeEntry(targetBitrate, &element, "TargetBitrate");
  return read;
}

bool ReadBitrateEntry(EntrySlot& slot, const TiXmlElement* parent, const std::string& name) {
  if (parent == nullptr) return false;
  const TiXmlElement* element = parent->FirstChildElement(name);
  if (element == nullptr) return false;
  if (!slot) slot.reset(new BitrateXmlClass(name));
  if (!slot->ReadXml(*element)) {
    slot.reset();
    return false;
  }
  return true;
}

void RateControlXMLClass::SelectMode(int mode) {
  for (int index = 0; index < kModeCount; ++index)
    if (const EntrySlot& slot = entry(index)) slot->selected = index == mode ? kFlagSet : kFlagClear;
}

int RateControlXMLClass::GetSelectedMode() const {
  for (int index = 0; index < kModeCount; ++index)
    if (const EntrySlot& slot = entry(index); slot && slot->IsSelected()) return index;
  return kNoMode;
}

BitrateXmlClass& RateControlXMLClass::MakeEntry(int mode) {
  EntrySlot& slot = entry(mode);
  if (!slot) slot.reset(new BitrateXmlClass(kEntryNames[static_cast<std::size_t>(mode)]));
  return *slot;
}

bool RateControlXMLClass::WriteXml(const boost::shared_ptr<RateControlXMLClass>& rateControl, TiXmlElement* parent) {
  if (!rateControl || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(rateControl->name);
  bool wrote = false;
  for (const EntrySlot& slot : rateControl->entries) wrote |= BitrateXmlClass::WriteXml(slot, element.get());
  if (wrote) parent->LinkEndChild(element.release());
  return wrote;
}

bool RateControlXMLClass::ReadXml(const TiXmlElement& element) {
  bool read = false;
  for (int index = 0; index < kModeCount; ++index)
    read |= ReadBitrateEntry(entry(index), &element, kEntryNames[static_cast<std::size_t>(index)]);
  return read;
}

StreamSettings::~StreamSettings() = default;

bool StreamSettings::WriteRateControlXml(const boost::shared_ptr<StreamSettings>& settings, TiXmlElement* parent) {
  return settings && WriteRateControlXml(*settings, parent);
}

bool StreamSettings::WriteRateControlXml(const StreamSettings& settings, TiXmlElement* parent) {
  if (!settings.rateControl || parent == nullptr) return false;
  auto element = std::make_unique<TiXmlElement>(settings.name);
  if (!RateControlXMLClass::WriteXml(settings.rateControl, element.get())) return false;
  parent->LinkEndChild(element.release());
  return true;
}

bool StreamSettings::ReadRateControlXml(const TiXmlElement* element, StreamSettings& settings) {
  if (element == nullptr) return false;
  const TiXmlElement* child = element->FirstChildElement("RateControl");
  if (child == nullptr) return false;
  if (settings.rateControl) return settings.rateControl->ReadXml(*child);
  settings.rateControl.reset(new RateControlXMLClass("RateControl"));
  if (!settings.rateControl->ReadXml(*child)) {
    settings.rateControl.reset();
    return false;
  }
  return true;
}

bool StreamSettings::ReadRateControlXml(const TiXmlElement* element,
                                        const boost::shared_ptr<StreamSettings>& settings) {
  return settings && ReadRateControlXml(element, *settings);
}

namespace {

const RangeSlot* CqQuality(const StreamSettings& settings) {
  if (!settings.rateControl) return nullptr;
  const EntrySlot& cq = settings.rateControl->entry(kCQ);
  if (!cq || !cq->qualityRange) return nullptr;
  return &cq->qualityRange;
}

}  // namespace

int GetRateControlValue(const StreamSettings& settings, bool requireSelection) {
  const RangeSlot* quality = CqQuality(settings);
  if (quality == nullptr) return -1;
  if (requireSelection && settings.rateControl->GetSelectedMode() != kCQ) return -1;
  return static_cast<int>((*quality)->value);
}

void SetRateControlValue(StreamSettings& settings, unsigned value) {
  if (const RangeSlot* quality = CqQuality(settings)) (*quality)->value = value;
}

std::int64_t EstimateBitrate(const Dimensions& dimensions, std::uint8_t factor, float scale) {
  const float estimate = static_cast<float>(dimensions.width) * static_cast<float>(dimensions.height) *
                         static_cast<float>(dimensions.rate) * static_cast<float>(factor) * scale / 1000.0f;
  // Held to the 64-bit range before the conversion: beyond it, or for a NaN, the conversion is undefined.
  constexpr float kLimit = 9.223372036854775807e18f;  // 2^63, the first float outside the range
  if (std::isnan(estimate)) return 0;
  if (estimate >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (estimate <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(estimate);
}

}  // namespace SS
