// The cameras of a benchmark run: one corvane-camera process serving N simulated cameras of the current
// model (its --cameras option), each streaming the same clip over RTSP and starting every session at a
// random point of its first second, so that the cameras stream out of step. The account is root with a
// fresh random password, handed over in the environment.
//
// The farm is steered through the program's controls; a command goes to every camera.
#ifndef CORVANE_BENCH_CAMERA_FARM_H_
#define CORVANE_BENCH_CAMERA_FARM_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"

namespace corvane::bench {

struct FarmCamera {
  std::uint16_t http_port = 0;
  std::uint16_t rtsp_port = 0;
};

// The video pictures that fell due on a camera's RTSP sessions.
struct SentPictures {
  std::uint64_t sent = 0;
  std::uint64_t dropped = 0;
};

class CameraFarm {
 public:
  static constexpr char kUser[] = "root";
  static constexpr char kStreamPath[] = "live1s1.sdp";

  // Starts `count` cameras; none, with a reason in *error, when the program does not start or say its ports.
  // Its standard error goes to `log_file`.
  static std::unique_ptr<CameraFarm> Start(const std::string& program, const std::string& clip, std::size_t count,
                                           const std::string& log_file, std::string* error);

  const std::vector<FarmCamera>& cameras() const { return cameras_; }
  const std::string& password() const { return password_; }
  pid_t pid() const { return process_->pid(); }

  // Runs a control on every camera; false (with the first error in *error) unless every camera said "ok".
  bool Control(const std::string& command, std::string* error);
  // Every camera's pictures, in camera order; none when the farm does not answer.
  std::optional<std::vector<SentPictures>> Pictures();

 private:
  CameraFarm(std::unique_ptr<ChildProcess> process, std::string password)
      : process_(std::move(process)), password_(std::move(password)) {}
  // The reply lines of every camera to a command, without their camera index; none without a whole reply.
  std::optional<std::vector<std::vector<std::string>>> Run(const std::string& command);

  std::unique_ptr<ChildProcess> process_;
  std::string password_;
  std::vector<FarmCamera> cameras_;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_CAMERA_FARM_H_
