// The element helpers that the event senders share.
#ifndef CORVANE_FRAMEWORK_EVENTS_EVENT_XML_H_
#define CORVANE_FRAMEWORK_EVENTS_EVENT_XML_H_

#include <tinyxml.h>

#include <cstdint>

#include "framework/xml/xml_builder.h"

// A decimal integer through TinyXML's int attribute: the low 32 bits, signed.
void SetNumber(TiXmlElement& element, const char* name, std::int64_t value);

// The event time as the host reads it: Time, whole seconds as a signed 32-bit number, then Milliseconds.
void SetEventTime(TiXmlElement& element, std::uint64_t seconds, std::uint16_t milliseconds);

// Device(Number=device), the element that SendDeviceEvent wraps.
TiXmlElement DeviceElement(std::uint32_t device);

// Where a context's content goes: a new Context(Number=context) in the device when context != 0, else the
// device itself.
TiXmlElement& ContextOf(TiXmlElement& device, std::uint32_t context);

// Codec > Encoder(Number="0") > a new element of the given name, which it returns.
TiXmlElement& AddEncoderChild(TiXmlElement& parent, const char* name);

#endif  // CORVANE_FRAMEWORK_EVENTS_EVENT_XML_H_
