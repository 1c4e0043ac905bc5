// The scripts behind HandleCgiRequest (cgi.h), one file each for parameters, pan/tilt/zoom and outputs.
#ifndef CORVANE_TOOLS_CAMERA_CGI_SCRIPTS_H_
#define CORVANE_TOOLS_CAMERA_CGI_SCRIPTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_state.h"
#include "camera/http_answer.h"
#include "camera/query.h"

namespace corvane::camera_sim {

// One authorised call of a script: its items (the query's, then a POST body's) and the camera's state.
struct CgiCall {
  std::vector<QueryItem> items;
  CameraState& state;
};

HttpAnswer GetParam(const CgiCall& call);
HttpAnswer SetParam(const CgiCall& call);
HttpAnswer CamCtrl(const CgiCall& call);
HttpAnswer Recall(const CgiCall& call);
HttpAnswer Preset(const CgiCall& call);
HttpAnswer SetDoLevels(const CgiCall& call);  // setdo.cgi: do<n>=H|L
HttpAnswer SetDoDigits(const CgiCall& call);  // dido/setdo.cgi: do<n>=0|1

// A decimal integer, the whole text; none otherwise.
std::optional<int> ParseDecimal(std::string_view text);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CGI_SCRIPTS_H_
