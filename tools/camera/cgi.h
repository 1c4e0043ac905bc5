// The simulated camera's CGI scripts, reached over HTTP with Basic authorization:
//
//   /cgi-bin/{admin,operator,viewer}/getparam.cgi   the stored parameters, all, by name or by group
//   /cgi-bin/{admin,operator}/setparam.cgi          change stored parameters
//   /cgi-bin/[viewer/]camctrl.cgi                   move, zoom and joystick a pan/tilt/zoom channel
//   /cgi-bin/[viewer/]recall.cgi                    send a channel to a preset, by name
//   /cgi-bin/{admin,operator}/preset.cgi            save (addpos) and delete (delpos) presets, by name
//   /cgi-bin/setdo.cgi, /cgi-bin/dido/setdo.cgi     set digital outputs: do<n>=H|L, do<n>=0|1
//
// README.md gives what each answers. The scripts run with the state's mutex held.
#ifndef CORVANE_TOOLS_CAMERA_CGI_H_
#define CORVANE_TOOLS_CAMERA_CGI_H_

#include <string>

#include "camera/camera_state.h"
#include "camera/http_answer.h"
#include "camera/http_request.h"

namespace corvane::camera_sim {

// Authorises a complete request, runs its script and gives the answer; *user becomes the user the request
// was authorised as (empty when it was not).
HttpAnswer HandleCgiRequest(const HttpRequest& request, CameraState& state, std::string* user);

// The account whose Basic authorization the request carries; null when it carries none that matches.
const Account* AuthoriseRequest(const HttpRequest& request, const CameraState& state);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CGI_H_
