// How the host protocol reads its numbers: Delta and Number through TinyXML's integer query, ID and
// SecondsPerConnect through its value query. A missing attribute, or one that does not start with a
// number, counts as absent.
#ifndef CORVANE_FRAMEWORK_XML_ATTRIBUTES_H_
#define CORVANE_FRAMEWORK_XML_ATTRIBUTES_H_

#include <tinyxml.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>

#include "framework/descriptor/plugin_instance.h"
#include "framework/manager/manager.h"

namespace corvane::xml {

// Reads what TinyXML's integer query reads (blanks, a sign, digits, anything after them ignored), without its
// sscanf, whose result is undefined for a number beyond int: such a number saturates instead.
inline std::optional<int> IntAttribute(const TiXmlElement& element, const char* name) {
  const char* text = element.Attribute(name);
  if (text == nullptr) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text) return std::nullopt;
  return static_cast<int>(
      std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

inline std::optional<int> ValueAttribute(const TiXmlElement& element, const char* name) {
  int value = 0;
  if (element.QueryValueAttribute(name, &value) != TIXML_SUCCESS) return std::nullopt;
  return value;
}

// Whether the element's ID names this plug-in.
inline bool IsOurs(const TiXmlElement& element) {
  const std::optional<int> id = ValueAttribute(element, "ID");
  return id && static_cast<std::uint32_t>(*id) == GetPluginInstance().GetPluginId();
}

// The slot index that a Device element's Number (1..256) names.
inline std::optional<std::size_t> DeviceSlot(const TiXmlElement& device) {
  const std::optional<int> number = IntAttribute(device, "Number");
  if (!number || *number < 1 || *number > static_cast<int>(ipManager::kDeviceSlots)) return std::nullopt;
  return static_cast<std::size_t>(*number - 1);
}

// Visits each child element of the given name, in document order.
template <typename Visit>
void ForEachChild(const TiXmlElement& parent, const char* name, Visit visit) {
  for (const TiXmlElement* child = parent.FirstChildElement(name); child != nullptr;
       child = child->NextSiblingElement(name))
    visit(*child);
}

}  // namespace corvane::xml

#endif  // CORVANE_FRAMEWORK_XML_ATTRIBUTES_H_
