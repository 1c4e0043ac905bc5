// Host commands for the device's inputs, and the analytics rules it offers.
#include <tinyxml.h>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/descriptor/plugin_instance.h"
#include "framework/xml/attributes.h"

namespace {

using corvane::xml::IntAttribute;

// The attributes of a stream or output request; all five must be present.
struct HostRequest {
  int number;
  int time;
  int milliseconds;
  int action;
  int flag;  // Record for a stream request, Alarm for an output command

  static std::optional<HostRequest> Read(const TiXmlElement& element, const char* flag_name) {
    const auto number = IntAttribute(element, "Number");
    const auto time = IntAttribute(element, "Time");
    const auto milliseconds = IntAttribute(element, "Milliseconds");
    const auto action = IntAttribute(element, "Action");
    const auto flag = IntAttribute(element, flag_name);
    if (!number || !time || !milliseconds || !action || !flag) return std::nullopt;
    return HostRequest{*number, *time, *milliseconds, *action, *flag};
  }
};

}  // namespace

void CDevice::Command(const TiXmlElement& device) {
  for (const TiXmlElement* group = device.FirstChildElement(); group != nullptr; group = group->NextSiblingElement()) {
    const std::string_view group_name = group->ValueStr();
    for (const TiXmlElement* item = group->FirstChildElement(); item != nullptr; item = item->NextSiblingElement()) {
      const std::string_view item_name = item->ValueStr();
      if (group_name == "Video" && item_name == "Input") {
        CommandInput(*item, 0, /*from_context=*/false);
      } else if (group_name == "Trigger" && item_name == "Output") {
        if (const auto request = HostRequest::Read(*item, "Alarm"))
          GetInput(0, 0)->RequestStream(false, true, request->number, request->time, request->milliseconds,
                                        request->action, request->flag != 0, this);
      }
    }
  }

  const TiXmlElement* context = device.FirstChildElement("Context");
  if (context == nullptr) return;
  const std::optional<int> stream = IntAttribute(*context, "Number");
  if (!stream) return;
  const TiXmlElement* video = context->FirstChildElement("Video");
  if (video == nullptr) return;
  corvane::xml::ForEachChild(*video, "Input",
                             [&](const TiXmlElement& input) { CommandInput(input, *stream, /*from_context=*/true); });
}

// A pan/tilt/zoom command names its input by list position; a stream request by its position, or, under a
// Context, by its channel and the Context's stream index.
void CDevice::CommandInput(const TiXmlElement& element, std::int32_t stream, bool from_context) {
  if (IntAttribute(element, "Opcode")) {
    const std::optional<int> position = IntAttribute(element, "Number");
    if (!position || enabled_ == 0) return;
    if (corvane::CInput* input = InputAt(*position)) input->ptz.HandleHostCommand(element, this);
    return;
  }
  const auto request = HostRequest::Read(element, "Record");
  if (!request) return;
  corvane::CInput* input = nullptr;
  if (!from_context)
    input = InputAt(request->number);
  else if (request->number >= 0 && stream >= 0)
    input = GetInput(static_cast<std::uint32_t>(request->number), static_cast<std::uint32_t>(stream));
  if (input != nullptr)
    input->RequestStream(true, false, request->number, request->time, request->milliseconds, request->action,
                         request->flag != 0, this);
}

void CDevice::WriteAnalytics(TiXmlElement& analytics) {
  for (const auto& input : inputs_) {
    if (!input->HasPirRule()) continue;
    TiXmlElement device("Device");
    device.SetAttribute("Number", static_cast<int>(number_));
    TiXmlElement element("Input");
    element.SetAttribute("Number", static_cast<int>(input->channel));
    element.SetAttribute("DevicesID", static_cast<int>(GetPluginInstance().GetPluginId()));
    element.SetAttribute("DeviceNumber", static_cast<int>(number_));
    element.SetAttribute("InputNumber", static_cast<int>(input->channel));
    TiXmlElement rule("Rule");
    rule.SetAttribute("ID", 0);
    rule.SetAttribute("Name", "PIR");
    element.InsertEndChild(rule);
    device.InsertEndChild(element);
    analytics.InsertEndChild(device);
  }
}

bool CDevice::ApplyAnalytics(const TiXmlElement& /*device*/, bool /*full*/, ipManager& /*manager*/) {
  GetInput(0, 0)->MarkPirRule();
  return false;
}
