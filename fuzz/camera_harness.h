// What the camera-control fuzzers share: a real manager whose descriptor makes real camera devices, a host
// that reads every record it is handed, and camera answers parsed as the configuration connection parses
// them.
//
// The processing loop never runs, so the requests that devices queue are never sent and no socket is
// opened; name lookups resolve numeric addresses only, so a host's time server or a camera address reaches
// no resolver either. The descriptor names the plug-in's own file in a directory that does not exist, so a
// save fails at once (as a save may) and nothing waits for the disk. Every fuzzer builds its world afresh
// for each input, so an input that fails fails alone.
#ifndef CORVANE_FUZZ_CAMERA_HARNESS_H_
#define CORVANE_FUZZ_CAMERA_HARNESS_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/camera_params.h"

class CDevice;
class ipManager;

namespace corvane::fuzz {

// The plug-in's id, which the host's documents carry as ID.
inline constexpr std::uint32_t kPluginId = 0x190000;
// A Unix time for the pan/tilt/zoom tick.
inline constexpr std::time_t kStartTime = 1'700'000'000;

// Realistic getparam answers to the full parameter request (status line, header and body), of a current
// dome with the joystick CGI and per-channel presets, and of an older camera that moves in steps and names
// its presets in the dotted form.
std::string DomeAnswer();
std::string SteppingCameraAnswer();
// A configuration document for devices 1 and 2 on the loopback address, at a port nothing listens on: both
// streams' settings, windows, mask, digital I/O, audio and presets with a tour.
extern const char kHostConfiguration[];
// A command document that moves both cameras, recalls presets and records an alarm preset.
extern const char kPtzCommands[];

// A manager with a request executor that has no transfers and the process's scheduler. Installs the host
// and returns the descriptor's settings to their start values.
std::unique_ptr<ipManager> NewManager();

// The host's text handed over as the manager's message handler does: parsed as XML, then applied as
// configuration or as a command document.
void Configure(ipManager& manager, std::string_view text);
void Command(ipManager& manager, std::string_view text);

// The camera device with that number, or null.
CDevice* Camera(ipManager& manager, std::uint32_t number);

// A camera's answer as the configuration connection reads it from its receive buffer (a NUL-terminated
// text, so it ends at the first NUL): true for a complete answer with status 200, whose header lines and body
// pairs are then in `fields`.
bool ParseAnswer(std::string_view text, CameraParams& fields);
// The answer, when it is one, to the device, as a successful exchange hands it over.
void Answer(CDevice& device, std::string_view text);

// Runs every input's pan/tilt/zoom tick for `seconds` seconds from kStartTime, one tick a second, with the
// camera taking each request at once. The device ticks only streaming inputs and nothing streams here, so
// the harness ticks them itself.
void TickPtz(CDevice& device, int seconds);

// Writes the device description as the host receives it (and the plug-in's own file).
void Describe(ipManager& manager);

// The pieces of a fuzz input between NUL bytes, at most `limit` of them.
std::vector<std::string_view> SplitAtNul(std::string_view data, std::size_t limit);

}  // namespace corvane::fuzz

#endif  // CORVANE_FUZZ_CAMERA_HARNESS_H_
