// corvane-camera: a simulated camera as a program of its own. See CameraUsage for what it does.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_farm.h"
#include "camera/command_line.h"
#include "camera/control_commands.h"
#include "camera/simulated_camera.h"

namespace corvane::camera_sim {
namespace {

enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitBadArgument = 2 };

// Hands the code back so that a caller can report and return in one statement.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "corvane-camera: %s\n", message.c_str());
  return code;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Standard output to a pipe is buffered, so without the flush a program waiting for the ports or
  // a reply would not see them.
  std::fflush(stdout);
}

// The account that --user names, with the password from the environment.
Account AccountOf(const CameraCommandLine& line, const std::string& model_user, Role role) {
  const char* password = std::getenv(kPasswordVariable);
  const std::string user = line.user.empty() ? model_user : line.user;
  // Only an unset variable brings the warning; one set to an empty string is taken as it is.
  if (password == nullptr) {
    std::fprintf(stderr, "corvane-camera: %s is not set; the password of %s is empty\n", kPasswordVariable,
                 user.c_str());
  }
  return {user, password != nullptr ? password : "", role};
}

// A farm of many cameras holds more descriptors than the usual soft limit of 1024.
void RaiseDescriptorLimit() {
  rlimit limit{};
  // Raises the soft limit to the hard one, which needs no privilege. A failure is not reported,
  // and the old limit stays.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Serves until SIGINT or SIGTERM, or with controls until standard input ends; both signals are blocked.
// Each control line goes to `run`, and its reply to standard output.
int Serve(const std::function<std::string(std::string_view)>& run, int signals, bool controls) {
  // Input that has no newline yet; a command may arrive spread over several reads.
  std::string pending;
  while (true) {
    // poll ignores a negative descriptor and leaves its revents 0, so without controls only the
    // signals can end the loop.
    pollfd polled[2] = {{signals, POLLIN, 0}, {controls ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(kExitFailure, "poll failed");
    }
    // Checked before the input, so a stop signal wins over commands that are waiting.
    if (polled[0].revents != 0) return kExitDone;
    if (polled[1].revents == 0) continue;
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kExitDone;
    pending.append(chunk, static_cast<std::size_t>(n));
    // One read may hold several commands: "a\nb\nc" runs a and b, and c stays pending until its
    // newline comes.
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string command = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!command.empty()) Print(run(command));
    }
    // Complete lines are already gone, so this measures only the unfinished one: 65536 bytes pass,
    // 65537 end the program.
    if (pending.size() > 65536) return Fail(kExitFailure, "a control line is longer than 64 KiB");
  }
}

int Main(const std::vector<std::string>& arguments) {
  std::string error;
  const auto line = ParseCameraCommandLine(arguments, &error);
  if (!line) return Fail(kExitBadArgument, error + " (--help lists the options)");
  if (line->help) {
    Print(CameraUsage());
    return kExitDone;
  }
  const auto model = LoadBuiltInModel(line->model, &error);
  if (!model) return Fail(kExitBadArgument, error);

  CameraOptions options;
  options.model = line->model;
  options.http_port = line->port;
  options.rtsp_port = line->rtsp_port;
  // When no address is given, the default in CameraOptions stays.
  if (!line->rtsp_address.empty()) options.rtsp_address = line->rtsp_address;
  options.video_clip = line->video_clip;
  options.audio_clip = line->audio_clip;
  options.mpeg4_clip = line->mpeg4_clip;
  options.mjpeg_clip = line->mjpeg_clip;
  options.first_sequence = line->first_sequence;
  options.start_spread = std::chrono::milliseconds(line->start_spread_ms);
  std::string model_user = model->users.empty() ? "root" : model->users.front().name;
  // Stays kAdmin when the chosen name is not among the model's users; otherwise the loop takes
  // that user's role.
  Role role = Role::kAdmin;
  for (const ModelUser& user : model->users) {
    if (user.name == (line->user.empty() ? model_user : line->user)) role = user.role;
  }
  options.accounts.push_back(AccountOf(*line, model_user, role));

  // Blocked before the camera's threads start, so that they inherit the mask and only the signalfd sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  // Writing to a pipe or socket whose reader has gone then fails with EPIPE instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);
  // The signals must already be blocked, or their default action would end the process before the
  // descriptor reported them.
  const int signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (signals < 0) return Fail(kExitFailure, "signalfd failed");

  int code = kExitDone;
  if (line->cameras) {
    RaiseDescriptorLimit();
    auto farm = CameraFarm::Start(options, *line->cameras, &error);
    if (!farm) return Fail(kExitFailure, error);
    std::string ports;
    for (std::size_t i = 0; i < farm->size(); ++i) {
      // One line for each camera, in index order: HTTP port, a space, RTSP port. A single camera
      // prints its two ports on separate lines instead.
      ports += std::to_string(farm->camera(i).http_port()) + " " + std::to_string(farm->camera(i).rtsp_port()) + "\n";
    }
    Print(ports);
    // Captured by reference: the farm lives in this block and outlasts Serve, and it is destroyed
    // before the signal descriptor is closed.
    code = Serve([&farm](std::string_view command) { return farm->RunControlCommand(command); }, signals,
                 line->stdin_controls);
  } else {
    auto camera = SimulatedCamera::Start(options, &error);
    if (!camera) return Fail(kExitFailure, error);
    Print(std::to_string(camera->http_port()) + "\n" + std::to_string(camera->rtsp_port()) + "\n");
    code = Serve([&camera](std::string_view command) { return RunControlCommand(*camera, command); }, signals,
                 line->stdin_controls);
  }
  close(signals);
  return code;
}

}  // namespace
}  // namespace corvane::camera_sim

int main(int argc, char** argv) { return corvane::camera_sim::Main(std::vector<std::string>(argv + 1, argv + argc)); }
