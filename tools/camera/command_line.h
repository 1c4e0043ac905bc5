// The command line of corvane-camera.
#ifndef CORVANE_TOOLS_CAMERA_COMMAND_LINE_H_
#define CORVANE_TOOLS_CAMERA_COMMAND_LINE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::camera_sim {

struct CameraCommandLine {
  bool help = false;
  std::string model;
  std::uint16_t port = 0;  // 0: a free port
  std::string user;        // empty: the model's first user
  bool stdin_controls = false;
  std::uint16_t rtsp_port = 0;                  // 0: a free port
  std::string rtsp_address;                     // empty: 127.0.0.1
  std::string video_clip;                       // H.264 Annex-B; empty: the RTSP streams carry no video
  std::string audio_clip;                       // G.711 mu-law, raw; empty: no audio
  std::string mpeg4_clip;                       // MPEG-4 part 2 for the older firmware's streams; empty: none
  std::string mjpeg_clip;                       // JPEG pictures for the older firmware's Motion JPEG; empty: none
  std::optional<std::uint16_t> first_sequence;  // of every RTP stream and VCM media channel
  std::optional<std::size_t> cameras;           // --cameras N: that many cameras (camera_farm.h)
  std::uint32_t start_spread_ms = 0;            // CameraOptions::start_spread
};

// Parses the arguments after the program name. On a bad argument returns none and sets *error to one line
// that names it.
std::optional<CameraCommandLine> ParseCameraCommandLine(const std::vector<std::string>& arguments, std::string* error);

// The usage text; it lists the built-in models.
std::string CameraUsage();

// The environment variable that holds the password of --user; a password never goes on a command line.
inline constexpr char kPasswordVariable[] = "CORVANE_CAMERA_PASSWORD";

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_COMMAND_LINE_H_
