// The host's configuration of one input: its Video, Audio and Codec items, the Context of its stream, the
// privacy mask and the digital I/O. Every camera parameter goes into the pending list of the configuration
// connection through AddParam, and a change is sent as one setparam request.
#include <tinyxml.h>

#include <string_view>

#include "camera/cgi/config_connection.h"
#include "camera/device/device.h"
#include "camera/input/input.h"
#include "camera/settings/vivotek_stream_settings.h"
#include "framework/xml/attributes.h"
#include "platform/clock.h"

namespace corvane {

namespace {

using xml::IntAttribute;

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The host's five image values, in the order they are applied.
struct ImageValue {
  const char* attribute;
  ImageSetting CInput::*setting;
};
constexpr ImageValue kImageValues[] = {
    {"Brightness", &CInput::brightness}, {"Contrast", &CInput::contrast},   {"Hue", &CInput::hue},
    {"Saturation", &CInput::saturation}, {"Sharpness", &CInput::sharpness},
};

bool Named(const TiXmlElement& element, std::string_view name) { return element.ValueStr() == name; }

// Whether the element's Number names this channel.
bool NumberIs(const TiXmlElement& element, std::uint32_t channel) {
  const std::optional<int> number = IntAttribute(element, "Number");
  return number && *number >= 0 && static_cast<std::uint32_t>(*number) == channel;
}

// Keeps a copy of the element's child of that name, replacing the one before.
bool CopyChild(const TiXmlElement& element, const char* name, std::unique_ptr<TiXmlElement>& copy) {
  const TiXmlElement* child = element.FirstChildElement(name);
  if (child == nullptr) return false;
  copy.reset(child->Clone()->ToElement());
  return true;
}

}  // namespace

bool CInput::ApplyConfig(const TiXmlElement& parent, const TiXmlElement& element, CHTTPConfigConnection* request,
                         std::uint8_t* streamChange, bool full) {
  std::uint8_t unused = 0;
  std::uint8_t& change = streamChange != nullptr ? *streamChange : unused;
  bool result = false;
  bool sent = false;
  // The host configures a channel through its first stream; the other streams take their settings from
  // their Context elements.
  if (streamIndex == 0) {
    if (Named(parent, "Video") && Named(element, "Input"))
      result = ApplyVideoInput(element, request, sent);
    else if ((Named(parent, "Audio") && Named(element, "Input")) ||
             (Named(parent, "Codec") && Named(element, "AudioChannel")))
      result = ApplyAudio(parent, element, change);
    else if (Named(parent, "Codec") && Named(element, "Channel"))
      result = ApplyEncoderChannel(element, request, change, full, sent);
  }
  AfterHostChange(change, sent);
  return result;
}

bool CInput::ApplyChannelConfig(const TiXmlElement* container, CHTTPConfigConnection* request,
                                std::uint8_t* streamChange, bool full) {
  if (container == nullptr) return false;
  std::uint8_t unused = 0;
  std::uint8_t& change = streamChange != nullptr ? *streamChange : unused;
  bool result = false;
  bool sent = false;

  xml::ForEachChild(*container, "Video", [&](const TiXmlElement& video) {
    xml::ForEachChild(video, "Input", [&](const TiXmlElement& input) {
      if (NumberIs(input, channel) && ApplyStreamInput(input, request, change)) result = true;
    });
  });
  xml::ForEachChild(*container, "Codec", [&](const TiXmlElement& codec) {
    xml::ForEachChild(codec, "Encoder", [&](const TiXmlElement& encoder) {
      xml::ForEachChild(encoder, "Channel", [&](const TiXmlElement& item) {
        if (ApplyStreamChannel(item, request, change, full, sent)) result = true;
      });
    });
  });

  AfterHostChange(change, sent);
  return result;
}

bool CInput::ApplyStreamInput(const TiXmlElement& input, CHTTPConfigConnection* request, std::uint8_t& streamChange) {
  if (input.Attribute("Delete") != nullptr) {
    Disconnect(false);
    configured = 0;
    impl.reset();
    return true;
  }
  bool result = false;
  if (configured == 0) {
    // A stream the host starts to use: its camera setup is read afresh. The read changes no setting of the
    // camera, so the stream is still reconnected.
    if (request != nullptr) request->SendRequest(CHTTPConfigConnection::kGetParameters);
    configured = 1;
    streamChange = 1;
    result = true;
  }
  if (const char* text = input.Attribute("Name"); text != nullptr && name != text) {
    name = text;
    result = true;
  }
  if (ParseOsd(input)) result = true;
  if (ParseSchedule(input)) result = true;
  if (ParseDigPtz(input)) result = true;
  if (ParseMotionTimes(input)) result = true;
  return result;
}

// A Channel without a Number applies nothing but still sends what is pending.
bool CInput::ApplyStreamChannel(const TiXmlElement& item, CHTTPConfigConnection* request, std::uint8_t& streamChange,
                                bool full, bool& sent) {
  const std::optional<int> number = IntAttribute(item, "Number");
  if (number && !NumberIs(item, channel)) return false;
  bool result = false;
  if (number) {
    if (const std::optional<int> on = IntAttribute(item, "Enabled")) {
      enabled = *on != 0 ? 1 : 0;
      result = true;
    }
    if (ParseStreamSettings(item, request, &streamChange, full)) result = true;
  }
  if (request != nullptr && request->HasPendingParams()) SendStreamSettings(*request, sent);
  return result;
}

bool CInput::ApplyVideoInput(const TiXmlElement& element, CHTTPConfigConnection* request, bool& sent) {
  const std::size_t pending = request != nullptr ? request->PendingParamCount() : 0;
  bool read = false;
  if (const char* text = element.Attribute("Name")) {
    name = text;
    if (impl) impl->SetName(name);
    read = true;
  }
  for (const ImageValue& image : kImageValues) {
    if (const std::optional<int> value = IntAttribute(element, image.attribute)) {
      (this->*image.setting).SetFromHost(request, *value);
      read = true;
    }
  }
  if (ParseOsd(element)) read = true;
  if (ParseSchedule(element)) read = true;
  if (ParseDigPtz(element)) read = true;
  if (ParseMotionTimes(element)) read = true;
  if (request != nullptr && request->PendingParamCount() > pending) SendSetparam(*request, sent);
  return read;
}

bool CInput::ApplyAudio(const TiXmlElement& parent, const TiXmlElement& element, std::uint8_t& streamChange) {
  const std::uint8_t wasEnabled = audio.enabled;
  const bool read = audio.ReadXml(parent, element);
  // Audio that is switched on or off changes what the stream carries.
  if (read && audio.supported != 0 && (wasEnabled != 0) != (audio.enabled != 0)) streamChange = 1;
  return read;
}

bool CInput::ApplyEncoderChannel(const TiXmlElement& element, CHTTPConfigConnection* request,
                                 std::uint8_t& streamChange, bool full, bool& sent) {
  const std::size_t pending = request != nullptr ? request->PendingParamCount() : 0;
  bool result = ParseStreamSettings(element, request, &streamChange, full);
  if (request != nullptr && request->PendingParamCount() > pending) SendStreamSettings(*request, sent);
  if (ApplyMotionWindows(element, request, full, sent)) result = true;
  return result;
}

bool CInput::ApplyMotionWindows(const TiXmlElement& element, CHTTPConfigConnection* request, bool full, bool& sent) {
  const TiXmlElement* first = element.FirstChildElement("Motion");
  if (first == nullptr) return false;
  // The windows' elements follow one another; a bare Motion element switches every window off.
  const TiXmlElement* next = first->FirstAttribute() != nullptr ? first : nullptr;
  // Some cameras have one sensitivity for all windows of a channel: the last window the host changed sets it.
  const bool common = !sensitivityParam.empty();
  bool result = false;
  for (DetectionWindow& window : motionWindows) {
    if (common) window.noSensitivity = 1;
    const std::int32_t before = window.sensitivity;
    if (window.ApplyHostXml(next, request, CameraChannel(), 0, 0)) result = true;
    if (common && !full && window.sensitivity != before) motionWindows[0].sensitivity = window.sensitivity;
    if (request != nullptr && request->HasPendingParams()) SendSetparam(*request, sent);
    if (next != nullptr) next = next->NextSiblingElement("Motion");
  }
  if (common && request != nullptr) {
    request->AddParam(sensitivityParam.c_str(), motionWindows[0].sensitivity);
    SendSetparam(*request, sent);
  }
  return result;
}

void CInput::SendSetparam(CHTTPConfigConnection& request, bool& sent) {
  request.SendRequest(CHTTPConfigConnection::kSetParameters);
  sent = true;
}

void CInput::SendStreamSettings(CHTTPConfigConnection& request, bool& sent) {
  SendSetparam(request, sent);
  // The camera's rate control after the change comes back with the next answer.
  request.SendRequest(VivotekStreamSettings::BuildRateControlQuery(static_cast<std::int32_t>(CameraChannel()),
                                                                   static_cast<std::int32_t>(streamIndex),
                                                                   static_cast<std::int32_t>(standard))
                          .c_str());
}

void CInput::AfterHostChange(std::uint8_t streamChange, bool sent) {
  // A stream change that asked nothing of the camera is carried out by reconnecting.
  if (impl && enabled != 0 && streamChange == 1 && !sent)
    impl->SetReconnectTime(static_cast<std::time_t>(clock::WallNs() / kNanosecondsPerSecond));
}

bool CInput::ParseMask(const TiXmlElement& element, CHTTPConfigConnection* request) {
  const TiXmlElement* mask = element.FirstChildElement("Mask");
  if (mask == nullptr) return false;
  const std::int32_t maxWidth = maxResolution != nullptr ? maxResolution->width : 0;
  const std::int32_t maxHeight = maxResolution != nullptr ? maxResolution->height : 0;
  const bool result = privacyMask.ApplyHostXml(mask, request, CameraChannel(), maxWidth, maxHeight);
  if (request != nullptr && request->HasPendingParams()) request->SendRequest(CHTTPConfigConnection::kSetParameters);
  return result;
}

bool CInput::ParseIO(const TiXmlElement& element, CHTTPConfigConnection* request) {
  // The camera's digital ports belong to its first channel.
  if (CameraChannel() != 0) return false;
  bool read = false;
  bool outputRead = false;
  xml::ForEachChild(element, "Input", [&](const TiXmlElement& input) {
    if (dio.ReadInputXml(&input)) read = true;
  });
  xml::ForEachChild(element, "Output", [&](const TiXmlElement& output) {
    if (dio.ReadOutputXml(&output)) read = outputRead = true;
  });
  if (outputRead) dio.BuildSetOutputRequest(request, outputRequests);
  return read;
}

bool CInput::ParseMotionTimes(const TiXmlElement& element) {
  const TiXmlElement* motion = element.FirstChildElement("Motion");
  if (motion == nullptr) return false;
  bool read = false;
  if (const std::optional<int> pre = IntAttribute(*motion, "PreMotion")) {
    preMotionMs = *pre;
    read = true;
  }
  if (const std::optional<int> post = IntAttribute(*motion, "PostMotion")) {
    postMotionMs = *post;
    read = true;
  }
  return read;
}

bool CInput::ParseOsd(const TiXmlElement& element) { return CopyChild(element, "OSD", osd); }
bool CInput::ParseSchedule(const TiXmlElement& element) { return CopyChild(element, "Schedule", schedule); }
bool CInput::ParseDigPtz(const TiXmlElement& element) { return CopyChild(element, "DigPTZ", digPtz); }

}  // namespace corvane
