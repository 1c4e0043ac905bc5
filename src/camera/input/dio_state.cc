#include "camera/input/dio_state.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "camera/cgi/config_connection.h"
#include "framework/xml/attributes.h"

namespace {

using corvane::xml::IntAttribute;

// The camera probes ports 0..8: some firmware counts its ports from 0, some from 1.
constexpr std::uint32_t kLastProbedPort = 8;
constexpr std::size_t kMaxPortItem = 31;

// How a camera switches its outputs, chosen by the name under which it reported one.
struct OutputForm {
  const char* prefix;
  const char* low;
  const char* high;
};
constexpr OutputForm kDidoForm{"GET /cgi-bin/dido/setdo.cgi?", "do%d=0", "do%d=1"};
constexpr OutputForm kSetdoForm{"GET /cgi-bin/setdo.cgi?", "do%d=L", "do%d=H"};

bool Find(const CameraParams& params, std::initializer_list<std::string_view> names, CameraParams::const_iterator& at) {
  return FindParam(params, names, at);
}

// A host Number that names a port.
std::optional<std::uint32_t> PortNumber(const TiXmlElement& element) {
  const std::optional<int> number = IntAttribute(element, "Number");
  if (!number || *number < 0 || *number >= static_cast<int>(DioState::kPorts)) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

}  // namespace

DioState::DioState() {
  for (std::uint32_t n = 0; n < kPorts; ++n) {
    inputs[n].name = "Trigger Input " + std::to_string(n + 1);
    outputs[n].name = "Alarm Output " + std::to_string(n + 1);
  }
}

void DioState::ClearInputStates() {
  for (Input& input : inputs) input.state = 0;
}

std::uint32_t DioState::OutputCount() const {
  std::uint32_t count = 0;
  while (count < kPorts && outputs[count].present != 0) ++count;
  return count;
}

bool DioState::InputPresent(std::uint32_t n) const { return n < kPorts && inputs[n].present != 0; }
bool DioState::OutputPresent(std::uint32_t n) const { return n < kPorts && outputs[n].present != 0; }
bool DioState::InputNormallyClosed(std::uint32_t n) const { return n < kPorts && inputs[n].normallyClosed != 0; }

void DioState::SetInputLevel(std::uint32_t n, bool level) {
  if (!InputPresent(n)) return;
  Input& input = inputs[n];
  const std::uint8_t state = (level != (input.normallyClosed != 0)) ? 1 : 0;
  if (state != input.state) input.changed = 1;
  input.state = state;
}

bool DioState::TakeInputState(std::uint32_t n, std::uint8_t* state) {
  if (state != nullptr) *state = 0;
  if (!InputPresent(n)) return false;
  Input& input = inputs[n];
  if (state != nullptr) *state = input.state;
  const bool changed = input.changed != 0;
  input.changed = 0;
  return changed;
}

void DioState::BuildSetOutputRequest(CHTTPConfigConnection* request,
                                     const std::map<int, RequestRecord>& outputRequests) const {
  if (request == nullptr || outputs[0].present == 0) return;
  std::string text = setOutputPrefix;
  for (std::uint32_t k = 0; k < kPorts && outputs[k].present != 0; ++k) {
    if (k != 0) text += '&';
    const bool active = std::any_of(outputRequests.begin(), outputRequests.end(),
                                    [k](const auto& entry) { return entry.second.output == k; });
    // An output that is normally low is driven high while a host request holds it, and the other way round.
    const bool high = active == (outputs[k].normallyLow != 0);
    char part[kMaxPortItem + 1];
    const int number = static_cast<int>(zeroBased != 0 ? k : k + 1);
    std::snprintf(part, sizeof(part), high ? highFormat.c_str() : lowFormat.c_str(), number);
    text += part;
  }
  request->SendRequest(text.c_str());
}

void DioState::ParseCapabilities(const CameraParams& params) {
  const auto takeForm = [this](const std::string& foundName) {
    const OutputForm& form = foundName.find("_normalstate") != std::string::npos ? kDidoForm : kSetdoForm;
    setOutputPrefix = form.prefix;
    lowFormat = form.low;
    highFormat = form.high;
  };

  zeroBased = 0;
  bool inputGap = false;
  bool outputGap = false;
  for (std::uint32_t k = 0; k <= kLastProbedPort; ++k) {
    CameraParams::const_iterator at;
    const bool inputFound = FindParam(params, {ParamName("di_i%u_normalstate", k), ParamName("system.di%u", k)}, at);
    const bool inputPresent = inputFound && !inputGap;

    bool outputPresent = false;
    if (FindParam(params, {ParamName("do_i%u_normalstate", k), ParamName("system.do%u", k)}, at) && !outputGap) {
      takeForm(at->first);
      outputPresent = true;
    }
    // Firmware that resets its outputs itself names no outputs: an output goes with each input.
    if (Find(params, {"system.resetdo", "system.delayresetdo"}, at) && !outputGap && inputPresent) {
      takeForm(at->first);
      outputPresent = true;
    }

    std::uint32_t index = 0;
    if (k == 0) {
      // A port 0 means the camera counts from 0.
      zeroBased = (inputPresent || outputPresent) ? 1 : 0;
      if (zeroBased == 0) continue;
    } else if (zeroBased != 0) {
      if (k == kLastProbedPort) break;
      index = k;
    } else {
      index = k - 1;
    }

    if (!inputFound) inputGap = true;
    inputs[index].present = inputPresent ? 1 : 0;
    outputs[index].present = outputPresent ? 1 : 0;
    outputGap = !outputPresent;
  }

  CameraParams::const_iterator at;
  if (Find(params, {"capability_ndi"}, at))
    for (std::int32_t n = std::max(LeadingNumber(at->second), 0); n < static_cast<std::int32_t>(kPorts); ++n)
      inputs[static_cast<std::size_t>(n)].present = 0;
  if (Find(params, {"capability_ndo"}, at))
    for (std::int32_t n = std::max(LeadingNumber(at->second), 0); n < static_cast<std::int32_t>(kPorts); ++n)
      outputs[static_cast<std::size_t>(n)].present = 0;

  if (Find(params, {"capability_npir"}, at) && at->second == "1") {
    pir = 1;
  } else {
    pir = Find(params, {"system.modelname", "system_info_modelname"}, at) && at->second == "FD7131" ? 1 : 0;
  }
}

void DioState::Reset() {
  for (Input& input : inputs) input.present = 0;
  for (Output& output : outputs) output.present = 0;
  setOutputPrefix.clear();
  lowFormat.clear();
  highFormat.clear();
}

bool DioState::ReadInputXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  const std::optional<std::uint32_t> number = PortNumber(*element);
  const std::optional<int> normallyClosed = IntAttribute(*element, "NormallyClosed");
  if (!number || !normallyClosed) return false;
  Input& input = inputs[*number];
  input.present = 1;
  input.normallyClosed = *normallyClosed != 0 ? 1 : 0;
  if (const char* name = element->Attribute("Name")) input.name = name;
  return true;
}

bool DioState::ReadOutputXml(const TiXmlElement* element) {
  if (element == nullptr) return false;
  const std::optional<std::uint32_t> number = PortNumber(*element);
  const std::optional<int> normallyLow = IntAttribute(*element, "NormallyLow");
  if (!number || !normallyLow) return false;
  Output& output = outputs[*number];
  output.present = 1;
  output.normallyLow = *normallyLow != 0 ? 1 : 0;
  if (const char* name = element->Attribute("Name")) output.name = name;
  return true;
}

void DioState::WriteXml(TiXmlElement& trigger) const {
  int count = 0;
  for (; count < static_cast<int>(kPorts) && inputs[static_cast<std::size_t>(count)].present != 0; ++count) {
    const Input& input = inputs[static_cast<std::size_t>(count)];
    TiXmlElement element("Input");
    element.SetAttribute("Number", count);
    element.SetAttribute("Name", input.name);
    element.SetAttribute("NormallyClosed", static_cast<int>(input.normallyClosed));
    trigger.InsertEndChild(element);
  }
  trigger.SetAttribute("Inputs", count);
  count = 0;
  for (; count < static_cast<int>(kPorts) && outputs[static_cast<std::size_t>(count)].present != 0; ++count) {
    const Output& output = outputs[static_cast<std::size_t>(count)];
    TiXmlElement element("Output");
    element.SetAttribute("Number", count);
    element.SetAttribute("Name", output.name);
    element.SetAttribute("NormallyLow", static_cast<int>(output.normallyLow));
    element.SetAttribute("Relay", 0);
    trigger.InsertEndChild(element);
  }
  trigger.SetAttribute("Outputs", count);
}
