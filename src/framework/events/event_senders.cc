#include "framework/events/event_senders.h"

#include "framework/descriptor/plugin_instance.h"
#include "framework/events/device_event.h"
#include "framework/events/event_xml.h"
#include "framework/host/host_interface.h"

namespace {

// Device > Video > Input(Number=input), for the video input events.
TiXmlElement& AddVideoInput(TiXmlElement& parent, std::uint32_t input) {
  TiXmlElement& element = AddElement(AddElement(parent, "Video"), "Input");
  SetNumber(element, "Number", input);
  return element;
}

// A channel's connected flag with its time, in the channel element named.
void SendConnectedEvent(std::uint32_t device, const char* channel_element, std::uint32_t channel, std::uint32_t context,
                        std::uint8_t connected, std::uint64_t seconds, std::uint16_t milliseconds) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement& element = AddEncoderChild(ContextOf(root, context), channel_element);
  SetNumber(element, "Number", channel);
  SetNumber(element, "Connected", connected);
  SetEventTime(element, seconds, milliseconds);
  SendDeviceEvent(root);
}

void SendStatusEvent(std::uint32_t device, const char* code_attribute, std::uint32_t code) {
  TiXmlElement root = DeviceElement(device);
  SetNumber(root, code_attribute, code);
  SetNumber(root, "Status", 0);
  SendDeviceEvent(root);
}

}  // namespace

void SendMotionEventWithContext(std::uint32_t device, std::uint32_t input, std::uint32_t context, std::uint8_t motion,
                                std::uint64_t seconds, std::uint16_t milliseconds) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement& element = AddVideoInput(ContextOf(root, context), input);
  SetNumber(element, "Motion", motion);
  SetEventTime(element, seconds, milliseconds);
  // Without a Context element, the input names its context itself.
  if (context == 0) SetNumber(element, "Context", 0);
  SendDeviceEvent(root);
}

void SendMotionEvent(std::uint32_t device, std::uint32_t input, std::uint8_t motion, std::uint64_t seconds,
                     std::uint16_t milliseconds) {
  SendMotionEventWithContext(device, input, 0, motion, seconds, milliseconds);
}

void SendVideoLossEvent(std::uint32_t device, std::uint32_t input, std::uint8_t loss, std::uint64_t seconds,
                        std::uint16_t milliseconds) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement& element = AddVideoInput(root, input);
  SetNumber(element, "Loss", loss);
  SetEventTime(element, seconds, milliseconds);
  SendDeviceEvent(root);
}

void SendAudioConnectedEvent(std::uint32_t device, std::uint32_t channel, std::uint8_t connected, std::uint64_t seconds,
                             std::uint16_t milliseconds) {
  SendConnectedEvent(device, "AudioChannel", channel, 0, connected, seconds, milliseconds);
}

void SendChannelConnectedEventWithContext(std::uint32_t device, std::uint32_t channel, std::uint32_t context,
                                          std::uint8_t connected, std::uint64_t seconds, std::uint16_t milliseconds) {
  SendConnectedEvent(device, "Channel", channel, context, connected, seconds, milliseconds);
}

void SendChannelConnectedEvent(std::uint32_t device, std::uint32_t channel, std::uint8_t connected,
                               std::uint64_t seconds, std::uint16_t milliseconds) {
  SendConnectedEvent(device, "Channel", channel, 0, connected, seconds, milliseconds);
}

void SendHttpStatusEvent(std::uint32_t device, std::uint32_t code) { SendStatusEvent(device, "HttpStatus", code); }

void SendTransportStatusEvent(std::uint32_t device, std::uint32_t code) {
  SendStatusEvent(device, "TransportStatus", code);
}

void SendAlarmTrigger(std::uint32_t device, std::uint32_t number, bool is_input, std::uint8_t alarm,
                      std::uint64_t seconds, std::uint16_t milliseconds) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement& element = AddElement(AddElement(root, "Trigger"), is_input ? "Input" : "Output");
  SetNumber(element, "Number", number);
  SetNumber(element, "Alarm", alarm);
  SetEventTime(element, seconds, milliseconds);
  SendDeviceEvent(root);
}

void SendInputAlarm(std::uint32_t device, std::uint32_t input, std::uint8_t alarm, std::uint64_t seconds,
                    std::uint16_t milliseconds) {
  SendAlarmTrigger(device, input, true, alarm, seconds, milliseconds);
}

void SendOutputAlarm(std::uint32_t device, std::uint32_t output, std::uint8_t alarm, std::uint64_t seconds,
                     std::uint16_t milliseconds) {
  SendAlarmTrigger(device, output, false, alarm, seconds, milliseconds);
}

void SendAnalyticsRuleEvent(std::uint32_t device, std::uint32_t input, std::uint32_t rule_id, std::uint8_t alarm,
                            std::uint64_t seconds, std::uint16_t milliseconds) {
  TiXmlDocument document;
  TiXmlElement& analytics = AddElement(StartTolmDocument(document), "Analytics");
  SetNumber(analytics, "ID", GetPluginInstance().GetPluginId());
  TiXmlElement& device_element = AddElement(analytics, "Device");
  SetNumber(device_element, "Number", device);
  TiXmlElement& input_element = AddElement(device_element, "Input");
  SetNumber(input_element, "Number", input);
  TiXmlElement& rule = AddElement(input_element, "Rule");
  SetNumber(rule, "ID", rule_id);
  SetNumber(rule, "Alarm", alarm);
  SetEventTime(rule, seconds, milliseconds);
  SendXmlDocument(document, kHostRecordEvent);
}

void SendAuxCommands(std::uint32_t device, std::uint32_t input, const AuxCommandList& commands) {
  TiXmlElement root = DeviceElement(device);
  TiXmlElement& list = AddElement(AddElement(root, "PTZ"), "AuxCommands");
  SetNumber(list, "Input", input);
  for (const auto& [name, value] : commands) {
    TiXmlElement& command = AddElement(list, "AuxCommand");
    command.SetAttribute("Name", name);
    command.SetAttribute("Value", value);
  }
  SendDeviceEvent(root);
}
