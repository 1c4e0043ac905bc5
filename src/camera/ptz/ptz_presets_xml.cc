// The host's preset description of a channel: a Presets element with one Preset per entry, and inside each
// a Tour element for every tour position that holds it.
#include <tinyxml.h>

#include "camera/ptz/ptz_state.h"
#include "framework/xml/attributes.h"

using corvane::xml::ForEachChild;
using corvane::xml::IntAttribute;

bool PtzState::ReadPresetsXml(const TiXmlElement& element) {
  if (const auto enabled = IntAttribute(element, "TourEnabled")) tourEnabled = *enabled != 0;
  if (const auto dwell = IntAttribute(element, "TourDwell")) tourDwell = *dwell;
  if (const auto idle = IntAttribute(element, "TourIdle")) tourIdle = *idle;

  // Tour position -> preset index; a later Tour of the same position replaces the earlier one.
  std::map<std::int64_t, std::int32_t> positions;
  ForEachChild(element, "Preset", [&](const TiXmlElement& preset) {
    const char* name = preset.Attribute("Name");
    const std::optional<int> number = IntAttribute(preset, "Number");
    if (name == nullptr || !number || *number < 1) return;
    const std::int32_t index = *number - 1;
    presets[index].name = name;
    ForEachChild(preset, "Tour", [&](const TiXmlElement& stop) {
      if (const auto position = IntAttribute(stop, "Position")) positions[std::int64_t{*position} - 1] = index;
    });
  });
  tour.clear();
  for (const auto& [position, index] : positions) tour.push_back(index);
  return true;
}

void PtzState::WritePresetsXml(TiXmlElement& parent) const {
  TiXmlElement element("Presets");
  element.SetAttribute("Input", std::to_string(channel));
  element.SetAttribute("MaxPresets", std::to_string(maxPresets));
  element.SetAttribute("TourEnabled", tourEnabled ? 1 : 0);
  element.SetAttribute("TourDwell", tourDwell);
  element.SetAttribute("TourIdle", tourIdle);
  element.SetAttribute("TourMax", std::to_string(maxPresets));
  for (const auto& [index, preset] : presets) {
    TiXmlElement entry("Preset");
    entry.SetAttribute("Number", std::to_string(std::int64_t{index} + 1));
    entry.SetAttribute("Name", preset.name);
    for (std::size_t position = 0; position < tour.size(); ++position) {
      if (tour[position] != index) continue;
      TiXmlElement stop("Tour");
      stop.SetAttribute("Position", std::to_string(position + 1));
      entry.InsertEndChild(stop);
    }
    element.InsertEndChild(entry);
  }
  parent.InsertEndChild(element);
}
