#include "camera/command_line.h"

#include <charconv>

#include "camera/camera_model.h"
#include "camera/control_commands.h"

namespace corvane::camera_sim {

std::optional<CameraCommandLine> ParseCameraCommandLine(const std::vector<std::string>& arguments, std::string* error) {
  CameraCommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const auto value = [&]() -> const std::string* {
      if (i + 1 < arguments.size()) return &arguments[++i];
      *error = argument + " needs a value";
      return nullptr;
    };
    if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--stdin-controls") {
      line.stdin_controls = true;
    } else if (argument == "--model") {
      const std::string* model = value();
      if (model == nullptr) return std::nullopt;
      line.model = *model;
    } else if (argument == "--user") {
      const std::string* user = value();
      if (user == nullptr) return std::nullopt;
      if (user->empty() || user->find(':') != std::string::npos) {
        *error = "--user takes a user name without \":\"";
        return std::nullopt;
      }
      line.user = *user;
    } else if (argument == "--port") {
      const std::string* port = value();
      if (port == nullptr) return std::nullopt;
      unsigned number = 0;
      const auto [end, status] = std::from_chars(port->data(), port->data() + port->size(), number);
      if (port->empty() || status != std::errc() || end != port->data() + port->size() || number > 65535) {
        *error = "--port takes a port number, 0 to 65535";
        return std::nullopt;
      }
      line.port = static_cast<std::uint16_t>(number);
    } else {
      *error = "unknown argument " + argument;
      return std::nullopt;
    }
  }
  if (!line.help && line.model.empty()) {
    *error = "--model NAME is required";
    return std::nullopt;
  }
  return line;
}

std::string CameraUsage() {
  // The model names, wrapped under the option's text.
  std::string models;
  std::size_t line_length = 0;
  for (const std::string& name : BuiltInModelNames()) {
    if (line_length + name.size() > 60) {
      models += "\n                    ";
      line_length = 0;
    }
    models += " " + name;
    line_length += name.size() + 1;
  }
  return "Usage: corvane-camera --model NAME [--port N] [--user USER] [--stdin-controls]\n"
         "       corvane-camera --help\n"
         "\n"
         "Serves a simulated camera over HTTP on 127.0.0.1: Basic authorization, getparam.cgi and setparam.cgi\n"
         "over the model's parameters, camctrl.cgi, recall.cgi, preset.cgi, setdo.cgi and dido/setdo.cgi.\n"
         "Prints the HTTP port on the first line of standard output, then serves until SIGINT or SIGTERM.\n"
         "\n"
         "  --model NAME       the camera model, one of:\n                    " +
         models +
         "\n"
         "  --port N           the HTTP port (default: a free one)\n"
         "  --user USER        the account whose password " +
         kPasswordVariable +
         " holds (default: the model's first\n"
         "                     user); a user the model lacks is added as an admin\n"
         "  --stdin-controls   take commands on standard input and end when it closes:\n" +
         kControlCommandsHelp;
}

}  // namespace corvane::camera_sim
