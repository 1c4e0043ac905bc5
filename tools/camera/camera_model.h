// A camera model: what one simulated camera is, its users and its stored parameters.
//
// Models are data. Each is a text file in models/ (built into the library and the program); README.md in
// this folder gives the format. A model may extend another and change or add to it, which keeps the
// variants of one firmware generation short.
#ifndef CORVANE_TOOLS_CAMERA_CAMERA_MODEL_H_
#define CORVANE_TOOLS_CAMERA_CAMERA_MODEL_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/parameter_set.h"

namespace corvane::camera_sim {

// What a user may call: viewer scripts, then operator/ scripts, then admin/ scripts.
enum class Role { kViewer = 0, kOperator = 1, kAdmin = 2 };

std::optional<Role> RoleFromName(std::string_view name);
const char* RoleName(Role role);

struct ModelUser {
  std::string name;
  Role role = Role::kAdmin;
};

// How the model's firmware streams: over RTSP with the event block in its RTP, or the older firmware's way:
// the VCM tunnel and MJPEG server push on the HTTP port, and RTSP with the frame header in an info struct.
enum class Firmware { kCurrent, kLegacy };

struct CameraModel {
  std::string name;  // the header's "model" line
  std::string description;
  Firmware firmware = Firmware::kCurrent;  // the "firmware" line; an extending model keeps its base's
  std::vector<ModelUser> users;            // without passwords: those are given when a camera starts
  ParameterSet parameters;
};

// The text of the model of that name, for "extends"; none when there is no such model.
using ModelTextLookup = std::function<std::optional<std::string_view>(std::string_view name)>;

// Reads model text. On a fault returns none and sets *error to one line that names the line of the text.
std::optional<CameraModel> ParseModel(std::string_view text, const ModelTextLookup& lookup, std::string* error);

// The models built in from models/*.txt, by the name of their file (which is also their "model" line).
std::vector<std::string> BuiltInModelNames();
std::optional<std::string_view> BuiltInModelText(std::string_view name);
std::optional<CameraModel> LoadBuiltInModel(std::string_view name, std::string* error);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_CAMERA_MODEL_H_
