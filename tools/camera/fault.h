// A fault a test sets on the simulated camera: how it mistreats the requests that match.
//
//   camera.AddFault(Fault::Refuse(401).On("setparam.cgi").Times(1));  // the next setparam is refused
//   camera.AddFault(Fault::Stall());                                  // every request, until cleared
//
// Faults are tried in the order they were added; the first that matches a request applies to it alone.
#ifndef CORVANE_TOOLS_CAMERA_FAULT_H_
#define CORVANE_TOOLS_CAMERA_FAULT_H_

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>

namespace corvane::camera_sim {

struct Fault {
  enum class Kind {
    kRefuse,  // answer `status` instead (401 with a Basic challenge); the request does nothing
    kStall,   // read the request and never answer; the connection stays open until the peer or Stop ends it
    kCut,     // do the request, send the first `cut_after` bytes of the answer, then close
    kDrop,    // close the connection as soon as the request is read (an orderly close, no answer)
    kReset,   // the same with a reset instead of an orderly close
    kDelay,   // do the request and answer after `delay`
  };

  Kind kind = Kind::kRefuse;
  int status = 500;
  std::size_t cut_after = 0;
  std::chrono::milliseconds delay{0};
  std::string path;  // matches requests whose path contains it; empty: every request
  int count = 0;     // applies to this many requests, then is gone; 0: until cleared

  static Fault Refuse(int status) { return {Kind::kRefuse, status}; }
  static Fault Stall() { return {Kind::kStall}; }
  static Fault Cut(std::size_t after) { return {Kind::kCut, 500, after}; }
  static Fault Drop() { return {Kind::kDrop}; }
  static Fault Reset() { return {Kind::kReset}; }
  static Fault Delay(std::chrono::milliseconds delay) { return {Kind::kDelay, 500, 0, delay}; }

  Fault On(std::string path_part) && {
    path = std::move(path_part);
    return std::move(*this);
  }
  Fault Times(int requests) && {
    count = requests;
    return std::move(*this);
  }
};

const char* FaultKindName(Fault::Kind kind);

// A VCM reply that the camera gets wrong, for the older firmware's tunnel (vcm_tunnel.h):
//
//   camera.AddVcmFault({.reply = "SETUP_SYN_ACK", .status = 431});   // the next SETUP fails
//   camera.AddVcmFault({.reply = "OPEN", .name = "SETUP_SYN_ACK"});  // a reply the client did not await
//
// In place of the next reply named `reply` the camera sends `name` (the same name when empty) with
// `status`, and without its Session header when `without_session`. Faults are tried in the order they were
// added.
struct VcmFault {
  std::string reply;  // "OPEN", "SETUP_SYN_ACK", "MEDIA_CH_ACK", "START_STREAM_ACK" or "KEEP_ALIVE_ACK"
  std::string name;
  int status = 200;
  bool without_session = false;
  int count = 1;  // applies to this many replies, then is gone; 0: until cleared
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_FAULT_H_
