/*
 * Reads the plug-in's XML documents with TinyXML and turns them into camera identities, events and
 * lines of text. CamerasOf and EventsOf both go through ParseTolm, so a document that does not
 * parse or has another root yields an empty list. Below the root, the Read functions walk the
 * element tree and append to one vector in the order they meet the elements, passing the device
 * and context numbers down. The Describe functions print the results, and StatusMeaning puts a
 * status number into words.
 */
#include "host/host_events.h"

#include <tinyxml.h>

#include <cstring>

namespace corvane::host {
namespace {

constexpr int kTransportFailure = 2;
constexpr int kNotConnected = 1;
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
// Socket errors in the Winsock numbering, and errno values without a Winsock counterpart, offset by 12000.
constexpr int kSocketErrorFirst = 10000;
constexpr int kSocketErrorLast = 10999;
constexpr int kErrnoBase = 12000;
constexpr int kErrnoLast = 12999;
// A Rule without an ID also reads as 0 and is printed as PIR.
constexpr int kPirRule = 0;

struct SocketError {
  int status;
  const char* meaning;
};
constexpr SocketError kSocketErrors[] = {
    {10050, "network is down"},  {10051, "network unreachable"},  {10053, "connection aborted"},
    {10054, "connection reset"}, {10060, "connection timed out"}, {10061, "connection refused"},
    {10064, "host is down"},     {10065, "no route to host"},
};

// Empty for a null element, a missing attribute or one that is not a number, so callers can chain
// lookups without testing for null and still tell "absent" from 0.
std::optional<int> IntAttribute(const TiXmlElement* element, const char* name) {
  int value = 0;
  if (element == nullptr || element->QueryIntAttribute(name, &value) != TIXML_SUCCESS) return std::nullopt;
  return value;
}

std::string TextAttribute(const TiXmlElement* element, const char* name) {
  const char* value = element != nullptr ? element->Attribute(name) : nullptr;
  return value != nullptr ? value : "";
}

bool Named(const TiXmlElement* element, const char* name) {
  return element != nullptr && std::strcmp(element->Value(), name) == 0;
}

// The document's Tolm element, or null.
const TiXmlElement* ParseTolm(std::string_view xml, TiXmlDocument& document) {
  // Parse needs a terminating NUL, which a string_view does not promise. The returned element
  // belongs to document, so the caller must keep that alive while it walks the tree.
  const std::string text(xml);
  document.Parse(text.c_str());
  if (document.Error()) return nullptr;
  const TiXmlElement* root = document.RootElement();
  return Named(root, "Tolm") ? root : nullptr;
}

std::string Plural(int count, const char* noun) { return std::to_string(count) + " " + noun + (count == 1 ? "" : "s"); }

std::string OnOff(const std::optional<int>& on) { return !on ? "?" : *on != 0 ? "on" : "off"; }

// A missing value gives an empty text, which WithStatus recognises and then leaves out its comma.
std::string Connection(const std::optional<int>& on) { return !on ? "" : *on != 0 ? "connected" : "not connected"; }

// Device > [Context(Number)] > Video > Input: motion, or video loss.
void ReadVideo(const TiXmlElement* video, int device, int context, std::vector<HostEvent>& events) {
  for (const TiXmlElement* input = video->FirstChildElement("Input"); input != nullptr;
       input = input->NextSiblingElement("Input")) {
    HostEvent event{.device = device, .number = IntAttribute(input, "Number").value_or(0), .context = context};
    // Motion is looked up first, so an Input carrying both attributes yields a motion event alone;
    // one with neither yields none.
    if (const std::optional<int> motion = IntAttribute(input, "Motion")) {
      event.kind = EventKind::kMotion;
      event.on = motion;
    } else if (const std::optional<int> loss = IntAttribute(input, "Loss")) {
      event.kind = EventKind::kVideoLoss;
      event.on = loss;
    } else {
      continue;
    }
    events.push_back(event);
  }
}

// Device > [Context(Number)] > Codec > Encoder > Channel | AudioChannel: connection state and status.
void ReadCodec(const TiXmlElement* codec, int device, int context, std::vector<HostEvent>& events) {
  for (const TiXmlElement* encoder = codec->FirstChildElement("Encoder"); encoder != nullptr;
       encoder = encoder->NextSiblingElement("Encoder")) {
    // Both kinds of channel are walked in one loop, which keeps their document order; other
    // elements are skipped.
    for (const TiXmlElement* channel = encoder->FirstChildElement(); channel != nullptr;
         channel = channel->NextSiblingElement()) {
      const bool audio = Named(channel, "AudioChannel");
      if (!audio && !Named(channel, "Channel")) continue;
      events.push_back({.kind = audio ? EventKind::kAudioConnection : EventKind::kChannelState,
                        .device = device,
                        .number = IntAttribute(channel, "Number").value_or(0),
                        .context = context,
                        .on = IntAttribute(channel, "Connected"),
                        .status = IntAttribute(channel, "Status")});
    }
  }
}

void ReadTrigger(const TiXmlElement* trigger, int device, std::vector<HostEvent>& events) {
  for (const TiXmlElement* port = trigger->FirstChildElement(); port != nullptr; port = port->NextSiblingElement()) {
    const bool input = Named(port, "Input");
    if (!input && !Named(port, "Output")) continue;
    events.push_back({.kind = input ? EventKind::kDigitalInput : EventKind::kDigitalOutput,
                      .device = device,
                      .number = IntAttribute(port, "Number").value_or(0),
                      .on = IntAttribute(port, "Alarm")});
  }
}

// The children of a Device element, or of one of its Context elements.
void ReadDeviceChildren(const TiXmlElement* parent, int device, int context, std::vector<HostEvent>& events) {
  for (const TiXmlElement* child = parent->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
    if (Named(child, "Video")) {
      ReadVideo(child, device, context, events);
    } else if (Named(child, "Codec")) {
      ReadCodec(child, device, context, events);
    } else if (Named(child, "Trigger") && context == 0) {
      // Context 0 means the device itself. A Context numbered 2 is read by calling this function
      // again with context 2, under which a Trigger or a further Context is ignored, so the
      // nesting ends one level down.
      ReadTrigger(child, device, events);
    } else if (Named(child, "Context") && context == 0) {
      ReadDeviceChildren(child, device, IntAttribute(child, "Number").value_or(0), events);
    }
  }
}

void ReadDevices(const TiXmlElement* devices, std::vector<HostEvent>& events) {
  for (const TiXmlElement* device = devices->FirstChildElement("Device"); device != nullptr;
       device = device->NextSiblingElement("Device")) {
    const int number = IntAttribute(device, "Number").value_or(0);
    const std::optional<int> connected = IntAttribute(device, "Connected");
    const std::optional<int> status = IntAttribute(device, "Status");
    // Either attribute is enough for a device event, with the other left empty; a Device with
    // neither only groups its children.
    if (connected || status) {
      events.push_back({.kind = EventKind::kDeviceState, .device = number, .on = connected, .status = status});
    }
    ReadDeviceChildren(device, number, 0, events);
  }
}

void ReadAnalytics(const TiXmlElement* analytics, std::vector<HostEvent>& events) {
  for (const TiXmlElement* device = analytics->FirstChildElement("Device"); device != nullptr;
       device = device->NextSiblingElement("Device")) {
    for (const TiXmlElement* input = device->FirstChildElement("Input"); input != nullptr;
         input = input->NextSiblingElement("Input")) {
      // One event per Rule; device and input numbers are taken from the enclosing elements, with 0
      // where missing.
      for (const TiXmlElement* rule = input->FirstChildElement("Rule"); rule != nullptr;
           rule = rule->NextSiblingElement("Rule")) {
        events.push_back({.kind = EventKind::kRule,
                          .device = IntAttribute(device, "Number").value_or(0),
                          .number = IntAttribute(input, "Number").value_or(0),
                          .rule = IntAttribute(rule, "ID").value_or(0),
                          .on = IntAttribute(rule, "Alarm")});
      }
    }
  }
}

// Text "connected" with status 0 becomes "connected, status 0 (ok)"; empty text with status 1
// becomes "status 1 (not connected)".
std::string WithStatus(std::string text, const std::optional<int>& status) {
  if (!status) return text;
  if (!text.empty()) text += ", ";
  return text + "status " + std::to_string(*status) + " (" + StatusMeaning(*status) + ")";
}

}  // namespace

std::vector<CameraIdentity> CamerasOf(std::string_view description) {
  std::vector<CameraIdentity> cameras;
  TiXmlDocument document;
  const TiXmlElement* root = ParseTolm(description, document);
  const TiXmlElement* devices = root != nullptr ? root->FirstChildElement("Devices") : nullptr;
  for (const TiXmlElement* device = devices != nullptr ? devices->FirstChildElement("Device") : nullptr;
       device != nullptr; device = device->NextSiblingElement("Device")) {
    // FirstChildElement may return null for Video or Audio; IntAttribute accepts that, and the
    // input count becomes 0.
    cameras.push_back({.device = IntAttribute(device, "Number").value_or(0),
                       .address = TextAttribute(device, "ipAddress"),
                       .port = IntAttribute(device, "Port").value_or(0),
                       .model = TextAttribute(device, "Name"),
                       .serial = TextAttribute(device, "Serial"),
                       .firmware = TextAttribute(device, "Firmware"),
                       .video_inputs = IntAttribute(device->FirstChildElement("Video"), "Inputs").value_or(0),
                       .audio_inputs = IntAttribute(device->FirstChildElement("Audio"), "Inputs").value_or(0)});
  }
  return cameras;
}

std::string Describe(const CameraIdentity& camera) {
  std::string text =
      "device " + std::to_string(camera.device) + " at " + camera.address + ":" + std::to_string(camera.port) + ": ";
  // An empty model ends the line here, so a serial, firmware or input counts are not printed even
  // when present.
  if (camera.model.empty()) return text + "not identified yet";
  text += camera.model;
  if (!camera.serial.empty()) text += ", serial " + camera.serial;
  if (!camera.firmware.empty()) text += ", firmware " + camera.firmware;
  return text + ", " + Plural(camera.video_inputs, "video input") + ", " + Plural(camera.audio_inputs, "audio input");
}

std::vector<HostEvent> EventsOf(std::string_view xml) {
  std::vector<HostEvent> events;
  TiXmlDocument document;
  const TiXmlElement* root = ParseTolm(xml, document);
  if (root == nullptr) return events;
  // Device events come first whatever the order in the document, and only the first Devices and
  // the first Analytics element are read.
  if (const TiXmlElement* devices = root->FirstChildElement("Devices")) ReadDevices(devices, events);
  if (const TiXmlElement* analytics = root->FirstChildElement("Analytics")) ReadAnalytics(analytics, events);
  return events;
}

std::string Describe(const HostEvent& event) {
  std::string subject = "device " + std::to_string(event.device);
  const std::string number = std::to_string(event.number);
  // Context 0 prints nothing; the stream appears in the motion and channel lines only.
  const std::string stream = event.context != 0 ? " stream " + std::to_string(event.context) : "";
  switch (event.kind) {
    case EventKind::kMotion: return subject + " input " + number + stream + ": motion " + OnOff(event.on);
    case EventKind::kVideoLoss:
      return subject + " input " + number + ": " + (event.on.value_or(0) != 0 ? "video lost" : "video back");
    case EventKind::kDigitalInput: return subject + " digital input " + number + ": " + OnOff(event.on);
    case EventKind::kDigitalOutput: return subject + " digital output " + number + ": " + OnOff(event.on);
    case EventKind::kRule:
      return subject + " input " + number + ": " +
             (event.rule == kPirRule ? std::string("PIR") : "analytics rule " + std::to_string(event.rule)) + " " +
             OnOff(event.on);
    case EventKind::kAudioConnection: return subject + " audio input " + number + ": " + Connection(event.on);
    case EventKind::kChannelState:
      return subject + " input " + number + stream + ": " + WithStatus(Connection(event.on), event.status);
    case EventKind::kDeviceState: return subject + ": " + WithStatus(Connection(event.on), event.status);
  }
  // Reached only for a kind outside the cases above; without a default label the compiler can warn
  // when an enumerator has no case.
  return subject;
}

std::string StatusMeaning(int status) {
  // Order matters: 401 and 403 lie inside the HTTP range 200 to 600, and the table's errors inside
  // 10000 to 10999, so the precise wording must be tried before the general one. For example,
  // 10061 gives "connection refused" and 10062 "socket error".
  if (status == 0) return "ok";
  if (status == -1) return "failure";
  if (status == kNotConnected) return "not connected";
  if (status == kTransportFailure) return "transport failure";
  if (status == kUnauthorized) return "the camera refused the user name or password";
  if (status == kForbidden) return "the camera refused this user the access it needs";
  if (status >= 200 && status <= 600) return "the camera answered HTTP " + std::to_string(status);
  if ((status >= 158 && status <= 160) || (status >= 180 && status <= 188)) return "TLS failure";
  for (const SocketError& error : kSocketErrors) {
    if (error.status == status) return error.meaning;
  }
  if (status >= kSocketErrorFirst && status <= kSocketErrorLast) return "socket error";
  // 12028 minus 12000 is errno 28, "No space left on device"; strerrordesc_np returns null for a
  // number it does not know.
  if (status >= kErrnoBase && status <= kErrnoLast) {
    const char* text = strerrordesc_np(status - kErrnoBase);  // thread-safe, unlike strerror
    return text != nullptr ? text : "system error";
  }
  // Numbers in none of the ranges end here, such as 700 or -5.
  return "result code";
}

// Narrower than the HTTP range: 404 is neither a login refusal nor a connection failure.
bool IsLoginRefusal(int status) { return status == kUnauthorized || status == kForbidden; }

// Uses the whole socket and errno ranges, not just the listed errors. Status 1, not connected, and
// the TLS codes do not count.
bool IsConnectionFailure(int status) {
  return status == kTransportFailure || (status >= kSocketErrorFirst && status <= kSocketErrorLast) ||
         (status >= kErrnoBase && status <= kErrnoLast);
}

}  // namespace corvane::host
