// Taking the host's Device element into the device and its inputs.
#include <tinyxml.h>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/host/cipher.h"
#include "framework/util/base64.h"
#include "framework/xml/attributes.h"

namespace {

using corvane::xml::IntAttribute;

// The host's Number of an input, when it names one: a channel or a stream index is never negative.
std::optional<std::uint32_t> InputNumber(const TiXmlElement& element, const char* name = "Number") {
  const std::optional<int> number = IntAttribute(element, name);
  if (!number || *number < 0) return std::nullopt;
  return static_cast<std::uint32_t>(*number);
}

// Visits each child element, whatever its name, in document order.
template <typename Visit>
void ForEachElement(const TiXmlElement& parent, Visit visit) {
  for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
    visit(*child);
}

}  // namespace

bool CDevice::Apply(const TiXmlElement& device, bool full, ipManager& /*manager*/) {
  // Until the camera is known the inputs take the host's settings without asking anything of the camera.
  CHTTPConfigConnection* connection = parameters_known_ != 0 ? this : nullptr;
  bool re_request = false;
  const bool touched = ApplyEnabled(device, re_request);
  ApplyAddressAndCredentials(device, touched);
  if (const char* serial = device.Attribute("Serial")) serial_ = serial;
  if (const char* firmware = device.Attribute("Firmware")) firmware_ = firmware;
  if (const char* name = device.Attribute("Name")) model_name_ = name;
  ApplyInputs(device, connection, full, re_request);
  ApplyPtz(device);

  // A restart drops what was queued above: the camera is read and configured again from identification on.
  if (re_request && enabled_ != 0) {
    RequestParameters(0);
    ClearConnectWindow();
  }
  if (changed_ != 0) ClearConnectWindow();
  return changed_ != 0;
}

bool CDevice::ApplyEnabled(const TiXmlElement& device, bool& re_request) {
  const std::optional<int> enabled = IntAttribute(device, "Enabled");
  if (!enabled) return false;
  changed_ = 1;
  if (*enabled != 0) {
    re_request = true;
    enabled_ = 1;
    ResetLargestResolution();
  } else if (enabled_ != 0) {
    // The one getparam waits in the queue until the device is enabled again.
    enabled_ = 0;
    for (const auto& input : inputs_) input->SetCredentials(user_, password_, port_);
    Restart();
    SendRequest(kGetParameters);
  } else {
    RequestParameters(0);
  }
  return true;
}

void CDevice::ApplyAddressAndCredentials(const TiXmlElement& device, bool touched) {
  const char* address = device.Attribute("ipAddress");
  const char* user = device.Attribute("username");
  const char* password = device.Attribute("password");
  if (address != nullptr || user != nullptr) changed_ = 1;
  if (address != nullptr) {
    address_text_ = address;
    address_options_.Parse(address_text_);
    SetHost(address_options_.address());
    SetPort(static_cast<std::uint32_t>(IntAttribute(device, "Port").value_or(kDefaultPort)));
    SetName("Device(" + host() + ":" + std::to_string(port()) + ")");
  } else if (user == nullptr && password != nullptr) {
    changed_ = 1;
  }
  ReadCredentials(device);
  if (enabled_ != 0 && (touched || address != nullptr || user != nullptr || password != nullptr)) {
    SendRequest(kGetParameters);
    for (const auto& input : inputs_) input->SetCredentials(user_, password_, port_);
  }
}

void CDevice::ApplyInputs(const TiXmlElement& device, CHTTPConfigConnection* connection, bool full, bool& re_request) {
  // Once an input reports a stream change the flag stays set, and every later item adds its stream index.
  std::uint8_t stream_change = 0;
  std::set<std::uint32_t> streams;
  ForEachElement(device, [&](const TiXmlElement& child) {
    const std::string_view name = child.ValueStr();
    if (name == "Codec") {
      if (const TiXmlElement* encoder = child.FirstChildElement("Encoder"))
        ApplyInputItems(child, *encoder, connection, stream_change, streams, full, re_request);
    } else if (name == "Video" || name == "Audio") {
      ApplyInputItems(child, child, connection, stream_change, streams, full, re_request);
    }
  });

  if (const TiXmlElement* video = device.FirstChildElement("Video")) {
    corvane::xml::ForEachChild(*video, "Input", [&](const TiXmlElement& input) {
      if (const std::optional<std::uint32_t> n = InputNumber(input))
        if (GetInput(*n, 0)->ParseMask(input, connection)) changed_ = 1;
    });
  }

  corvane::xml::ForEachChild(device, "Context", [&](const TiXmlElement& context) {
    ApplyContext(context, connection, stream_change, streams, full);
  });
  if (stream_change != 0) DisconnectStreams(streams);

  corvane::xml::ForEachChild(device, "Trigger", [&](const TiXmlElement& trigger) {
    if (GetInput(0, 0)->ParseIO(trigger, connection)) changed_ = 1;
  });
}

// The inputs a Context names are made first, then every input of its stream index takes the Context.
void CDevice::ApplyContext(const TiXmlElement& context, CHTTPConfigConnection* connection, std::uint8_t& stream_change,
                           std::set<std::uint32_t>& streams, bool full) {
  const std::optional<int> stream = IntAttribute(context, "Number");
  if (!stream) return;
  corvane::xml::ForEachChild(context, "Video", [&](const TiXmlElement& video) {
    corvane::xml::ForEachChild(video, "Input", [&](const TiXmlElement& input) {
      if (const std::optional<std::uint32_t> n = InputNumber(input)) GetInput(*n, static_cast<std::uint32_t>(*stream));
    });
  });
  for (const auto& input : inputs_) {
    if (static_cast<std::int64_t>(input->streamIndex) == *stream &&
        input->ApplyChannelConfig(&context, connection, &stream_change, full))
      changed_ = 1;
    if (stream_change != 0 && *stream >= 0) streams.insert(static_cast<std::uint32_t>(*stream));
  }
}

void CDevice::ApplyPtz(const TiXmlElement& device) {
  const TiXmlElement* ptz = device.FirstChildElement("PTZ");
  if (ptz == nullptr) return;
  if (const std::optional<int> enabled = IntAttribute(*ptz, "Enabled")) {
    changed_ = 1;
    ptz_enabled_ = *enabled != 0 ? 1 : 0;
  }
  corvane::xml::ForEachChild(*ptz, "Presets", [&](const TiXmlElement& presets) {
    if (const std::optional<std::uint32_t> n = InputNumber(presets, "Input"))
      if (GetInput(*n, 0)->ptz.ReadPresetsXml(presets)) changed_ = 1;
  });
}

void CDevice::ApplyInputItems(const TiXmlElement& container, const TiXmlElement& items, CHTTPConfigConnection* request,
                              std::uint8_t& stream_change, std::set<std::uint32_t>& streams, bool full,
                              bool& re_request) {
  ForEachElement(items, [&](const TiXmlElement& item) {
    const std::optional<std::uint32_t> n = InputNumber(item);
    if (!n) return;
    corvane::CInput* input = GetInput(*n, 0);
    const bool was_enabled = input->IsEnabled();
    if (input->ApplyConfig(container, item, request, &stream_change, full)) changed_ = 1;
    if (stream_change != 0) streams.insert(0);
    if (!was_enabled && input->IsEnabled()) re_request = true;
  });
}

void CDevice::ReadCredentials(const TiXmlElement& device) {
  if (const char* user = device.Attribute("username")) user_ = user;
  if (const char* password = device.Attribute("password")) {
    if (device.Attribute("encrypt") != nullptr) {
      encrypted_password_ = password;
      if (const CipherResult plain = DecryptThroughHost(Base64DecodeString(encrypted_password_))) password_ = *plain;
    } else {
      password_ = password;
      if (const CipherResult cipher = EncryptThroughHost(password_)) encrypted_password_ = Base64EncodeString(*cipher);
    }
  }
  BuildAuthorization();
}

void CDevice::DisconnectStreams(const std::set<std::uint32_t>& streams) {
  for (const std::uint32_t stream : streams) {
    for (std::uint32_t channel = 0; channel < video_channel_count_; ++channel) {
      if (corvane::CInput* input = GetInput(channel, stream)) input->Disconnect(video_channel_count_ >= 2);
    }
  }
}

void CDevice::ResetLargestResolution() { largest_resolution_ = ResolutionEntry{}; }
