// The plug-in as the readers: the real libcorvane.so loaded and driven by the host's core (PluginHost),
// with every camera of the farm in one configuration document, its stream over RTSP on TCP.
//
// The pictures of a camera are the video records the host received with its device's address word. The
// processing loop's passes are timed from outside (loop_timing.h). The plug-in keeps its files in the
// working directory, which the caller makes a fresh one.
//
// Threads: the host's sinks run on the plug-in's Read thread; everything else on the caller's.
#ifndef CORVANE_BENCH_PLUGIN_STREAMS_H_
#define CORVANE_BENCH_PLUGIN_STREAMS_H_

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bench/stream_set.h"
#include "host/cipher_key.h"
#include "host/host_core.h"

namespace corvane::bench {

class PluginStreams : public StreamSet {
 public:
  explicit PluginStreams(std::string library_path) : library_path_(std::move(library_path)) {}
  ~PluginStreams() override { End(); }

  const char* name() const override { return "plugin"; }
  bool Prepare(CameraFarm& farm, std::string* error) override;
  bool Begin(CameraFarm& farm, std::string* error) override;
  std::vector<std::uint64_t> Received() override;
  ProcessUsage Cost() override { return OwnUsage(); }
  // A picture ends when the next one begins: the plug-in holds the last one the camera sent.
  std::uint64_t HeldPictures() const override { return 1; }
  std::optional<PassTimes> Passes() override { return ReadPassTimes(); }
  void ResetPasses() override { ResetPassTimes(); }
  // The plug-in's own reports of its loop, one a minute from the loop's start: the first two are waited
  // for, so that the second covers a minute of streaming alone. Then the log lines it sent, by level.
  std::vector<std::string> Notes() override;
  void End() override;

 private:
  // Device numbers run from 1 to 255 and the address word keeps them in one byte.
  static constexpr std::size_t kDevices = 256;

  void OnLog(const HostRecord& record, std::string_view text);

  std::string library_path_;
  std::optional<host::CipherKey> key_;
  std::unique_ptr<host::PluginHost> host_;
  std::size_t cameras_ = 0;
  std::chrono::steady_clock::time_point opened_;

  std::mutex logs_mutex_;
  std::vector<std::string> loop_reports_;
  std::array<std::uint64_t, 5> log_lines_{};  // info, status, warning, error, severe
  std::vector<std::string> first_errors_;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_PLUGIN_STREAMS_H_
