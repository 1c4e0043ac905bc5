// corvane-camera: a simulated camera as a program of its own. See CameraUsage for what it does.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/command_line.h"
#include "camera/control_commands.h"
#include "camera/simulated_camera.h"

namespace corvane::camera_sim {
namespace {

enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitBadArgument = 2 };

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "corvane-camera: %s\n", message.c_str());
  return code;
}

void Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// The account that --user names, with the password from the environment.
Account AccountOf(const CameraCommandLine& line, const std::string& model_user, Role role) {
  const char* password = std::getenv(kPasswordVariable);
  const std::string user = line.user.empty() ? model_user : line.user;
  if (password == nullptr) {
    std::fprintf(stderr, "corvane-camera: %s is not set; the password of %s is empty\n", kPasswordVariable,
                 user.c_str());
  }
  return {user, password != nullptr ? password : "", role};
}

// Serves until SIGINT or SIGTERM, or with controls until standard input ends; both signals are blocked.
int Serve(SimulatedCamera& camera, int signals, bool controls) {
  std::string pending;
  while (true) {
    pollfd polled[2] = {{signals, POLLIN, 0}, {controls ? STDIN_FILENO : -1, POLLIN, 0}};
    if (poll(polled, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(kExitFailure, "poll failed");
    }
    if (polled[0].revents != 0) return kExitDone;
    if (polled[1].revents == 0) continue;
    char chunk[4096];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kExitDone;
    pending.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string command = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!command.empty()) Print(RunControlCommand(camera, command));
    }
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
  if (!line->rtsp_address.empty()) options.rtsp_address = line->rtsp_address;
  options.video_clip = line->video_clip;
  options.audio_clip = line->audio_clip;
  options.mpeg4_clip = line->mpeg4_clip;
  options.mjpeg_clip = line->mjpeg_clip;
  options.first_sequence = line->first_sequence;
  std::string model_user = model->users.empty() ? "root" : model->users.front().name;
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
  signal(SIGPIPE, SIG_IGN);
  const int signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (signals < 0) return Fail(kExitFailure, "signalfd failed");

  auto camera = SimulatedCamera::Start(options, &error);
  if (!camera) return Fail(kExitFailure, error);
  Print(std::to_string(camera->http_port()) + "\n" + std::to_string(camera->rtsp_port()) + "\n");
  const int code = Serve(*camera, signals, line->stdin_controls);
  camera->Stop();
  close(signals);
  return code;
}

}  // namespace
}  // namespace corvane::camera_sim

int main(int argc, char** argv) { return corvane::camera_sim::Main(std::vector<std::string>(argv + 1, argv + argc)); }
