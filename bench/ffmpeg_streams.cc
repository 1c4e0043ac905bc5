/*
 * Runs one FFmpeg process per camera and learns from the progress lines on its standard output how
 * many pictures it has taken. Begin starts the processes and then sizes two tables that share
 * their index; Received drains the pipes into these tables, and Settled repeats that until the
 * streams have reported their end or a limit passes. The costs are summed over the processes still
 * held, so they have to be read before End clears the list.
 */
#include "bench/ffmpeg_streams.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace corvane::bench {
namespace {

constexpr auto kEndLimit = std::chrono::seconds(10);

}  // namespace

bool FfmpegStreams::Prepare(CameraFarm& farm, std::string* error) {
  return farm.Control("set network_rtsp_authmode disable", error);
}

bool FfmpegStreams::Begin(CameraFarm& farm, std::string* error) {
  for (std::size_t i = 0; i < farm.cameras().size(); ++i) {
    const std::string url =
        "rtsp://127.0.0.1:" + std::to_string(farm.cameras()[i].rtsp_port) + "/" + CameraFarm::kStreamPath;
    auto process = std::make_unique<ChildProcess>(
        std::vector<std::string>{program_, "-nostdin", "-loglevel", "error", "-nostats", "-progress", "pipe:1",
                                 "-stats_period", "1", "-rtsp_transport", "tcp", "-i", url, "-c", "copy", "-f", "null",
                                 "-"},
        std::vector<std::string>{}, log_folder_ + "/ffmpeg-" + std::to_string(i) + ".err");
    if (!process->started()) {
      *error = "cannot start " + program_;
      return false;
    }
    processes_.push_back(std::move(process));
  }
  frames_.assign(processes_.size(), 0);
  ended_.assign(processes_.size(), false);
  return true;
}

std::vector<std::uint64_t> FfmpegStreams::Received() {
  for (std::size_t i = 0; i < processes_.size(); ++i) {
    for (const std::string& line : processes_[i]->TakeLines()) {
      // The reported count is a running total, so it replaces the old one: "frame=250" and then
      // "frame=275" leave 275. strtoull skips blanks that may follow the "=".
      if (line.rfind("frame=", 0) == 0) frames_[i] = std::strtoull(line.c_str() + 6, nullptr, 10);
      if (line == "progress=end") ended_[i] = true;
    }
  }
  return frames_;
}

std::vector<std::uint64_t> FfmpegStreams::Settled(CameraFarm& farm) {
  std::string error;
  if (!farm.Control("rtsp close", &error)) return Received();
  const auto limit = std::chrono::steady_clock::now() + kEndLimit;
  // A process that died without its last report never sets its flag, so it costs the whole of
  // kEndLimit; its last known count is then returned.
  while (std::find(ended_.begin(), ended_.end(), false) != ended_.end() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Received();
  }
  return frames_;
}

ProcessUsage FfmpegStreams::Cost() {
  ProcessUsage total;
  for (const auto& process : processes_) {
    if (const auto usage = UsageOf(process->pid())) {
      total.cpu_seconds += usage->cpu_seconds;
      total.resident_bytes += usage->resident_bytes;
    }
  }
  return total;
}

std::optional<std::uint64_t> FfmpegStreams::ProportionalBytes() {
  std::uint64_t total = 0;
  for (const auto& process : processes_) total += ProportionalBytesOf(process->pid()).value_or(0);
  return total;
}

void FfmpegStreams::End() {
  // All are signalled before the first is waited for, so that they end side by side and their
  // waiting times do not add up.
  for (const auto& process : processes_) process->Signal(SIGTERM);
  for (const auto& process : processes_) process->Stop();
  processes_.clear();
}

}  // namespace corvane::bench
