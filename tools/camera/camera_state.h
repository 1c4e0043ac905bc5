// What a running simulated camera holds: its model with the stored parameters, the accounts it accepts,
// what its pan/tilt/zoom heads and digital outputs were told, the requests it received, the faults it
// is to apply and the events its streams report.
//
// One CameraState is shared by the camera's services (one thread each) and the controlling thread; every
// access holds `mutex`. The CGI scripts work on it under that lock, so a request is handled whole.
#ifndef CORVANE_TOOLS_CAMERA_CAMERA_STATE_H_
#define CORVANE_TOOLS_CAMERA_CAMERA_STATE_H_

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "camera/camera_events.h"
#include "camera/camera_model.h"
#include "camera/fault.h"

namespace corvane::camera_sim {

struct Account {
  std::string user;
  std::string password;
  Role role = Role::kAdmin;
};

// Where a pan/tilt/zoom head points and how it moves, in the camera's own steps.
struct PtzHead {
  int pan = 0;
  int tilt = 0;
  int zoom = 0;
  int pan_speed = 0;     // joystick vx
  int tilt_speed = 0;    // joystick vy
  int zoom_speed = 0;    // continuous zoom: zs, negative for wide; 0 after zoom=stop
  std::string recalled;  // the name of the preset recalled last
  std::map<int, std::tuple<int, int, int>> preset_positions;  // by preset slot: pan, tilt, zoom when saved
};

// One request as the camera received it.
struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string path;
  std::string query;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string user;   // the user the request was authorised as; empty when it was not
  int status = 0;     // the answer's status; 0 when none was sent (stall, drop, reset)
  std::string fault;  // the fault that applied ("refuse", "stall", ...), empty when none
};

// The video pictures that fell due on the camera's RTSP sessions, over all of them.
struct PictureCounts {
  std::uint64_t sent = 0;
  std::uint64_t dropped = 0;  // late, held back while a connection was full or stalled, or awaiting a key
};

struct CameraState {
  std::mutex mutex;
  std::condition_variable requests_changed;  // a request was logged

  CameraModel model;
  std::map<std::string, Account> accounts;  // by user name
  std::map<int, PtzHead> heads;             // by camera channel
  std::map<int, bool> outputs;              // by port as the request numbers it: active (1 or H)
  std::vector<ReceivedRequest> requests;
  std::vector<Fault> faults;
  std::vector<ReceivedRequest> rtsp_requests;  // the RTSP service's, apart from the HTTP log
  // The VCM requests that came up the older firmware's tunnels: method the request's name, version, headers,
  // body the whole request text; status the reply's (0 when none was sent), fault "vcm" or "stall".
  std::vector<ReceivedRequest> vcm_requests;
  std::vector<VcmFault> vcm_faults;
  CameraEvents events;
  // Raised by SimulatedCamera::CorruptStreams: every stream of the older protocols that sees it rise sends
  // its next picture with a frame header that names no codec.
  std::uint64_t corruptions = 0;
  PictureCounts pictures;  // counted by the RTSP service

  // The fault for a request of that path, with its count taken; none when no fault matches.
  std::optional<Fault> TakeFault(std::string_view path);
  // The same for a VCM reply of that name.
  std::optional<VcmFault> TakeVcmFault(std::string_view reply);
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CAMERA_STATE_H_
