// What corvane-host reads in the documents that the plug-in sends: who the cameras are (the device
// description) and what happened to them (event documents), in a form that prints as one short line.
//
// The event documents have the forms the plug-in's event senders build:
//
//   Tolm > Devices > Device(Number[, Connected, Status])                          the device's own state
//                           > [Context(Number)] > Video > Input(Number, Motion)   motion
//                           > Video > Input(Number, Loss)                         video loss
//                           > Trigger > Input|Output(Number, Alarm)             digital input or output
//                           > [Context(Number)] > Codec > Encoder > Channel(Number[, Connected], Status)
//                           > Codec > Encoder > AudioChannel(Number, Connected)
//   Tolm > Analytics > Device(Number) > Input(Number) > Rule(ID, Alarm)          analytics rule; rule 0 is PIR
//
// A document of another form gives no event, and the caller prints it as it is. Nothing here keeps state.
#ifndef CORVANE_TOOLS_HOST_HOST_EVENTS_H_
#define CORVANE_TOOLS_HOST_HOST_EVENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::host {

// One Device element of the description. The texts are the camera's own: print them, never build a name
// or a path from them.
struct CameraIdentity {
  int device = 0;
  std::string address;  // as configured, with its options
  int port = 0;
  std::string model;  // empty until the camera is identified
  std::string serial;
  std::string firmware;
  int video_inputs = 0;
  int audio_inputs = 0;

  bool operator==(const CameraIdentity&) const = default;
};

// The devices of a device description, in document order; none for any other document.
std::vector<CameraIdentity> CamerasOf(std::string_view description);
// "device 1 at 127.0.0.1:80: SD9000, serial 02CA00000002, firmware SD9000-0310a, 1 video input, 1 audio input"
std::string Describe(const CameraIdentity& camera);

enum class EventKind {
  kMotion,
  kVideoLoss,
  kDigitalInput,
  kDigitalOutput,
  kRule,
  kAudioConnection,
  kChannelState,
  kDeviceState,
};

struct HostEvent {
  EventKind kind = EventKind::kDeviceState;
  int device = 0;
  int number = 0;   // the input, channel, output or audio channel
  int context = 0;  // the stream index
  int rule = 0;
  std::optional<int> on;  // Motion, Loss, Alarm or Connected, when the document has it
  std::optional<int> status;
};

// The events of an event document; none for a document of another form.
std::vector<HostEvent> EventsOf(std::string_view xml);
// "device 1 input 0: motion on", "device 1: status 401 (the camera refused the user name or password)", ...
std::string Describe(const HostEvent& event);

// What a status of the plug-in's result codes means, for a person: "connection refused", ...
std::string StatusMeaning(int status);
// 401 or 403: the camera turned the user down.
bool IsLoginRefusal(int status);
// A socket error: the camera did not take, or lost, the connection.
bool IsConnectionFailure(int status);

}  // namespace corvane::host

#endif  // CORVANE_TOOLS_HOST_HOST_EVENTS_H_
