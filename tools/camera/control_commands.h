// The controls of `corvane-camera --stdin-controls`: one command per line on standard input, so that a
// script (the demo, the benchmark) can steer a running camera as a test does through SimulatedCamera.
//
//   set NAME VALUE            store a parameter (VALUE is the rest of the line)
//   get NAME                  -> "value VALUE"
//   remove NAME
//   fault KIND [ARG] [path=TEXT] [count=N]
//                             KIND: refuse STATUS | stall | cut BYTES | drop | reset | delay MILLISECONDS
//   clear-faults
//   requests                  -> one "request STATUS METHOD TARGET" line per request received
//   clear-requests
//   motion on|off [WINDOW] [CHANNEL]   a motion window's trigger (window and channel 0 unless given)
//   input N on|off            the level of digital input N, 0 to 7
//   pir on|off                the PIR sensor
//   videoloss on|off [CHANNEL]
//   rtsp stall on|off | rtsp close | rtsp restart MILLISECONDS
//   pictures                  -> "pictures SENT DROPPED", the video pictures due on RTSP sessions so far
//   streams stall on|off | streams close | streams corrupt
//                             the older firmware's streams on the HTTP port; corrupt: every older stream's
//                             next picture, RTSP included
//   vcm fault REPLY STATUS [NAME] [without-session]
//                             the next VCM reply REPLY goes out as NAME (default REPLY) with STATUS
//   garbage BYTES             every stream connection open now (RTSP, the older firmware's streams) gets that
//                             many random bytes next, and each RTSP track over UDP a datagram of them
//   vcm-requests              -> one "vcm STATUS NAME" line per VCM request received
//
// Every command ends with one line, "ok" or "error: " and the reason.
#ifndef CORVANE_TOOLS_CAMERA_CONTROL_COMMANDS_H_
#define CORVANE_TOOLS_CAMERA_CONTROL_COMMANDS_H_

#include <string>
#include <string_view>

#include "camera/simulated_camera.h"

namespace corvane::camera_sim {

// Runs one command line and gives its reply, every line ended by "\n".
std::string RunControlCommand(SimulatedCamera& camera, std::string_view line);

extern const char kControlCommandsHelp[];

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CONTROL_COMMANDS_H_
