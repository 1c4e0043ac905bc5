// The cameras of the fault soak: one of every kind the plug-in records, each the host's device of its own
// number, and the faults that each kind can suffer.
//
//   kind                         camera                                 stream
//   current camera over TCP      SimulatedCamera "current"              its own RTSP, interleaved
//   dome over UDP                SimulatedCamera "dome"                 its own RTSP, RTP over UDP
//   four-channel server          SimulatedCamera "server"               its own RTSP, one stream per channel
//   current over the tunnels     SimulatedCamera "current" (HTTP only)  GStreamer's server on port 80 or 443
//   older VCM, MJPEG, RTSP       SimulatedCamera "legacy_*"             the older firmware's streams
//
// A camera is killed by destroying it (its sockets are reset) or, behind a tunnel, by killing the server's
// process; it is restarted as a new camera (or server) on the same ports. Every clip loops, so each picture
// the host receives can be named by its place in the clip (ClipIndex), and a healthy stream's pictures must
// follow one another round the loop.
//
// Main thread only, but for ClipIndex, which the plug-in's thread calls.
#ifndef CORVANE_TESTS_END_TO_END_SOAK_SOAK_FLEET_H_
#define CORVANE_TESTS_END_TO_END_SOAK_SOAK_FLEET_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "camera/simulated_camera.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/gst_rtsp_server.h"
#include "support/media_clips.h"

namespace corvane::test::soak {

using streaming::Transport;

// What goes wrong with a camera, or what the host does to its device.
enum class Action {
  kKill,          // the camera (or its server) is gone until restarted on the same ports
  kStall,         // the stream's connections stay open and carry nothing until lifted
  kGarbage,       // random bytes on every stream connection, between two messages or frames
  kCloseStreams,  // the camera closes its stream connections in order
  kRefuseRtsp,    // the camera resets its RTSP connections and refuses new ones for a while
  kCorrupt,       // the next picture's frame header names no codec (older firmware)
  kChange,        // the host sends a new Device element: another transport or other stream settings
  kDisable,       // Enabled="0" until Enabled="1"
  kRemove,        // ipAddress="" until the device is added again
};
const char* ActionName(Action action);

enum class Family { kCurrent, kTunnel, kOlder };

struct CameraKind {
  const char* name;
  Family family;
  const char* model;
  Transport transport = Transport::kTcp;  // of current and tunnel cameras
  // Set on an older camera before the plug-in sees it.
  std::vector<std::pair<std::string, std::string>> parameters;
  std::uint16_t rtsp_port = 0;  // 0: any; older cameras of the dotted families are reached on 554
  bool http_stream = false;     // an older stream on the HTTP port (VCM tunnel, Motion JPEG): faulted there
  e2e::ClipKind clip;           // what the stream carries
  std::vector<Action> faults;
  // How long after its fault ends the camera must be recorded again: the plug-in's rule for a stream that
  // brings no video (10 s for a current camera's session, 30 s of silence for an older stream), then the
  // tests' retry time, with room for a loaded machine.
  std::chrono::seconds recorded_again;
};

// Every kind, one camera each; the device numbers are their places here, from 1.
const std::vector<CameraKind>& Kinds();

// The pictures of the clips, by the hash of their last unit: a record's place in its clip.
class ClipIndex {
 public:
  // Empty, with the reason in error, when a clip cannot be made or read.
  static std::optional<ClipIndex> Make(std::string& error);
  // The picture's place in its clip and the clip's length, or none for bytes that are no picture of it.
  struct Place {
    std::size_t index;
    std::size_t pictures;
  };
  std::optional<Place> Find(e2e::ClipKind clip, std::string_view frame) const;

 private:
  struct Clip {
    std::unordered_map<std::uint64_t, std::size_t> by_unit;
    std::size_t pictures = 0;
  };
  std::unordered_map<int, Clip> clips_;
};

// One kind's camera, up or killed, with the device options the host currently gives it.
class SoakCamera {
 public:
  SoakCamera(const CameraKind& kind, int device);
  ~SoakCamera();
  SoakCamera(const SoakCamera&) = delete;
  SoakCamera& operator=(const SoakCamera&) = delete;

  // Starts the camera (on its old ports when it ran before); false with the reason in error.
  bool Start(std::string& error);
  void Kill();
  bool up() const { return camera_ != nullptr && (kind_.family != Family::kTunnel || server_ != nullptr); }

  const CameraKind& kind() const { return kind_; }
  int device() const { return device_; }
  // The pictures the camera sent and dropped on its own RTSP sessions so far, over all its restarts (0
  // behind a tunnel).
  camera_sim::PictureCounts Pictures() const;

  // The fault's start; a stall or a refusal lasts `hold`. False when the camera is down.
  bool Apply(Action action, std::chrono::milliseconds hold, std::mt19937& random);
  // Lifts a stall.
  void Lift(Action action);

  // The host's Device element for the camera with its transport and stream settings as they are now.
  std::string DeviceElement() const;
  std::string DisabledElement(bool enabled) const;
  std::string RemovedElement() const;
  // A change of configuration: the other transport where the kind has one, else other stream settings.
  void Change();

 private:
  const CameraKind& kind_;
  const int device_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<GstRtspServer> server_;
  camera_sim::PictureCounts earlier_;  // of the cameras killed before this one
  std::uint16_t http_port_ = 0;
  std::uint16_t rtsp_port_ = 0;
  Transport transport_;
  int settings_ = 0;
};

}  // namespace corvane::test::soak

#endif  // CORVANE_TESTS_END_TO_END_SOAK_SOAK_FLEET_H_
