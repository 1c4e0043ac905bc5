// setdo.cgi and dido/setdo.cgi: the digital outputs (relays).
//
// The two scripts are the two generations' forms. setdo.cgi takes do<n>=H|L for the ports the model lists
// as system.do<n>; dido/setdo.cgi takes do<n>=0|1 for the ports it lists as do_i<n>_normalstate. Each port
// given is set; a port the camera does not have, or another value, refuses the whole request.
#include "camera/cgi_scripts.h"

namespace corvane::camera_sim {
namespace {

struct OutputForm {
  const char* port_parameter;  // with the port number appended, then `port_suffix`
  const char* port_suffix;
  const char* active;
  const char* inactive;
};

HttpAnswer SetOutputs(const CgiCall& call, const OutputForm& form) {
  if (call.items.empty()) return ErrorAnswer(400, "setdo names at least one output, do<n>=value");
  std::vector<std::pair<int, bool>> changes;
  for (const QueryItem& item : call.items) {
    const auto port = item.key.substr(0, 2) == "do" ? ParseDecimal(item.key.substr(2)) : std::nullopt;
    if (!port || *port < 0) return ErrorAnswer(400, "\"" + item.key + "\" is not do<n>");
    const std::string parameter = form.port_parameter + std::to_string(*port) + form.port_suffix;
    if (call.state.model.parameters.Find(parameter) == nullptr) {
      return ErrorAnswer(400, "this camera has no output " + item.key + " in this form");
    }
    if (item.value != form.active && item.value != form.inactive) {
      return ErrorAnswer(400, item.key + "=" + item.value + " is neither " + form.active + " nor " + form.inactive);
    }
    changes.emplace_back(*port, item.value == form.active);
  }
  for (const auto& [port, active] : changes) call.state.outputs[port] = active;
  return TextAnswer(200, "OK\r\n");
}

}  // namespace

HttpAnswer SetDoLevels(const CgiCall& call) { return SetOutputs(call, {"system.do", "", "H", "L"}); }

HttpAnswer SetDoDigits(const CgiCall& call) { return SetOutputs(call, {"do_i", "_normalstate", "1", "0"}); }

}  // namespace corvane::camera_sim
