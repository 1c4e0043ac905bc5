/*
 * Turns the program's arguments into one CameraCommandLine and builds the usage text. The parser
 * walks the arguments once; an option that takes a value pulls the next argument through a local
 * lambda, checks it and stores it, so a repeated option keeps its last value. The first bad
 * argument ends the parse with a line in *error and no result. CameraFarm::kMaxCameras supplies
 * the camera limit for the check, its error and the usage text, so the three agree.
 */
#include "camera/command_line.h"

#include <charconv>

#include "camera/camera_farm.h"
#include "camera/camera_model.h"
#include "camera/control_commands.h"

namespace corvane::camera_sim {
namespace {

// One minute. The bound also keeps the later narrowing to 32 bits lossless.
constexpr std::size_t kMaxStartSpreadMs = 60'000;

// A decimal number from 0 to `highest`.
std::optional<std::size_t> ParseNumber(const std::string& text, std::size_t highest) {
  // Unsigned, so std::from_chars takes no minus sign; it never takes a plus sign or leading blanks
  // either.
  std::size_t number = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be the number: "80x" parses as 80 but stops at the "x", so `end` falls
  // short and it is refused. A number too large for size_t is reported through `status`.
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || number > highest) {
    return std::nullopt;
  }
  return number;
}

// Leaves *port untouched on failure. The limit of 65535 makes the cast lossless, and
// --first-sequence uses the same check because an RTP sequence number is 16 bits wide too.
bool ParsePort(const std::string& text, std::uint16_t* port) {
  const auto number = ParseNumber(text, 65535);
  if (!number) return false;
  *port = static_cast<std::uint16_t>(*number);
  return true;
}

}  // namespace

std::optional<CameraCommandLine> ParseCameraCommandLine(const std::vector<std::string>& arguments, std::string* error) {
  CameraCommandLine line;
  // --help does not end the loop: a bad argument after it still fails the parse.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Moves `i` onto the value, so that the loop's own step then passes it. The next argument is
    // taken whatever it looks like: "--model --help" names a model "--help". On null, *error is
    // already set and the caller only has to return.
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
      // Basic credentials are sent as "user:password" and split at the first colon, so a name with
      // a colon could not be told from its password.
      if (user->empty() || user->find(':') != std::string::npos) {
        *error = "--user takes a user name without \":\"";
        return std::nullopt;
      }
      line.user = *user;
    } else if (argument == "--port" || argument == "--rtsp-port") {
      const std::string* port = value();
      if (port == nullptr) return std::nullopt;
      if (!ParsePort(*port, argument == "--port" ? &line.port : &line.rtsp_port)) {
        *error = argument + " takes a port number, 0 to 65535";
        return std::nullopt;
      }
    } else if (argument == "--first-sequence") {
      const std::string* number = value();
      if (number == nullptr) return std::nullopt;
      // Parsed into a local first, because the field is an optional: unset means random numbers,
      // which differs from a given 0.
      std::uint16_t sequence = 0;
      if (!ParsePort(*number, &sequence)) {
        *error = argument + " takes a sequence number, 0 to 65535";
        return std::nullopt;
      }
      line.first_sequence = sequence;
    } else if (argument == "--cameras" || argument == "--start-spread") {
      const std::string* text = value();
      if (text == nullptr) return std::nullopt;
      // Both options share this branch but not their lower bound: ParseNumber accepts 0, which is
      // a valid spread, and the test below refuses it for --cameras.
      const auto number = ParseNumber(*text, argument == "--cameras" ? CameraFarm::kMaxCameras : kMaxStartSpreadMs);
      if (!number || (argument == "--cameras" && *number == 0)) {
        *error = argument == "--cameras"
                     ? "--cameras takes a number, 1 to " + std::to_string(CameraFarm::kMaxCameras)
                     : "--start-spread takes milliseconds, 0 to " + std::to_string(kMaxStartSpreadMs);
        return std::nullopt;
      }
      if (argument == "--cameras") {
        line.cameras = *number;
      } else {
        line.start_spread_ms = static_cast<std::uint32_t>(*number);
      }
    } else if (std::string* field = argument == "--rtsp-address" ? &line.rtsp_address
                                    : argument == "--video-clip" ? &line.video_clip
                                    : argument == "--audio-clip" ? &line.audio_clip
                                    : argument == "--mpeg4-clip" ? &line.mpeg4_clip
                                    : argument == "--mjpeg-clip" ? &line.mjpeg_clip
                                                                 : nullptr) {
      // `field` points at the member the option fills. It is null for an argument that no branch
      // knows, which then goes to the last else.
      const std::string* text = value();
      if (text == nullptr) return std::nullopt;
      // An empty string in these fields stands for "not given", so an explicit empty value is an
      // error instead of silently selecting the default.
      if (text->empty()) {
        *error = argument + " needs a value";
        return std::nullopt;
      }
      *field = *text;
    } else {
      *error = "unknown argument " + argument;
      return std::nullopt;
    }
  }
  // Checked after the loop, since options come in any order. An empty model name counts as none,
  // and --help needs no model.
  if (!line.help && line.model.empty()) {
    *error = "--model NAME is required";
    return std::nullopt;
  }
  return line;
}

std::string CameraUsage() {
  // The model names, wrapped under the option's text.
  std::string models;
  // Characters on the current line, counting the space in front of each name but not the indent.
  std::size_t line_length = 0;
  for (const std::string& name : BuiltInModelNames()) {
    // With names of 20 characters the length goes 0, 21, 42; the third would make 62, over 60, so
    // it starts a new line.
    if (line_length + name.size() > 60) {
      models += "\n                    ";
      line_length = 0;
    }
    models += " " + name;
    line_length += name.size() + 1;
  }
  // The control commands close the text, straight from the array kept beside their implementation.
  // Defaults and most option texts are plain words here and have to be edited along with the
  // parser.
  return "Usage: corvane-camera --model NAME [--port N] [--user USER] [--stdin-controls]\n"
         "                      [--rtsp-port N] [--rtsp-address ADDRESS] [--video-clip FILE] [--audio-clip FILE]\n"
         "                      [--mpeg4-clip FILE] [--mjpeg-clip FILE] [--first-sequence N]\n"
         "                      [--cameras N] [--start-spread MILLISECONDS]\n"
         "       corvane-camera --help\n"
         "\n"
         "Serves a simulated camera over HTTP on 127.0.0.1: Basic authorization, getparam.cgi and setparam.cgi\n"
         "over the model's parameters, camctrl.cgi, recall.cgi, preset.cgi, setdo.cgi and dido/setdo.cgi.\n"
         "Streams the clips over RTSP, one path for each of the model's access names. A model of the older\n"
         "firmware also streams on the HTTP port: the VCM tunnel (MPEG-4) and Motion JPEG server push.\n"
         "Prints the HTTP port on the first line of standard output and the RTSP port on the second, then\n"
         "serves until SIGINT or SIGTERM.\n"
         "\n"
         "  --model NAME       the camera model, one of:\n                    " +
         models +
         "\n"
         "  --port N           the HTTP port (default: a free one)\n"
         "  --rtsp-port N      the RTSP port (default: a free one)\n"
         "  --rtsp-address A   the IPv4 address the RTSP service listens on (default: 127.0.0.1)\n"
         "  --video-clip FILE  H.264 Annex-B, streamed in a loop at the frame rate of its SPS (else 25/s)\n"
         "  --audio-clip FILE  G.711 mu-law, raw, 8 kHz mono, streamed in a loop on each channel's first stream\n"
         "  --mpeg4-clip FILE  MPEG-4 part 2 (ffmpeg -c:v mpeg4 -f m4v) for the older firmware's VCM tunnel and\n"
         "                     RTSP, at the frame rate of its VOL (else 25/s)\n"
         "  --mjpeg-clip FILE  JPEG pictures (ffmpeg -c:v mjpeg -f mjpeg) for the older firmware's Motion JPEG, 25/s\n"
         "  --first-sequence N the first sequence number of every RTP stream and VCM media channel (default:\n"
         "                     random)\n"
         "  --cameras N        serve N cameras alike, 1 to " +
         std::to_string(CameraFarm::kMaxCameras) +
         ", camera i on ports --port + i and\n"
         "                     --rtsp-port + i (or free ones); prints one line \"HTTP_PORT RTSP_PORT\" per camera\n"
         "                     instead of the two port lines, and runs each control on every camera, each reply\n"
         "                     line led by the camera's index\n"
         "  --start-spread MS  each RTSP session starts its clips after a random delay below MS (default 0)\n"
         "  --user USER        the account whose password " +
         kPasswordVariable +
         " holds (default: the model's first\n"
         "                     user); a user the model lacks is added as an admin\n"
         "  --stdin-controls   take commands on standard input and end when it closes:\n" +
         kControlCommandsHelp;
}

}  // namespace corvane::camera_sim
