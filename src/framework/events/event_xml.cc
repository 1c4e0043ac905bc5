#include "framework/events/event_xml.h"

void SetNumber(TiXmlElement& element, const char* name, std::int64_t value) {
  element.SetAttribute(name, static_cast<int>(static_cast<std::int32_t>(value)));
}

void SetEventTime(TiXmlElement& element, std::uint64_t seconds, std::uint16_t milliseconds) {
  SetNumber(element, "Time", static_cast<std::int32_t>(seconds));
  SetNumber(element, "Milliseconds", milliseconds);
}

TiXmlElement DeviceElement(std::uint32_t device) {
  TiXmlElement element("Device");
  SetNumber(element, "Number", device);
  return element;
}

TiXmlElement& ContextOf(TiXmlElement& device, std::uint32_t context) {
  if (context == 0) return device;
  TiXmlElement& element = AddElement(device, "Context");
  SetNumber(element, "Number", context);
  return element;
}

TiXmlElement& AddEncoderChild(TiXmlElement& parent, const char* name) {
  TiXmlElement& encoder = AddElement(AddElement(parent, "Codec"), "Encoder");
  SetNumber(encoder, "Number", 0);
  return AddElement(encoder, name);
}
