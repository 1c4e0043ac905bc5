// One measurement: a set of readers (stream_set.h) against the farm's cameras, from the first request to a
// steady state and the frames counted at the end.
//
//   baseline   the readers' cost once prepared, before any stream
//   start-up   from Begin until every stream has delivered a picture (at most startup_limit)
//   warm-up    streaming, not measured but for the loop's passes
//   window     CPU time and wall time from its start to its end; memory at its end, and the largest seen
//   count      the cameras stop sending (an RTSP stall: connections stay open), and once the readers have
//              had nothing new for a while every camera's pictures sent are set against those received
//
// CPU is given in percent of one core, per stream: CPU seconds over wall seconds, over the streams. Memory
// per stream is the growth from the baseline over the streams, or, for readers that cost nothing before
// they start (a process per stream), what they hold over the streams.
#ifndef CORVANE_BENCH_BENCHMARK_RUN_H_
#define CORVANE_BENCH_BENCHMARK_RUN_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/camera_farm.h"
#include "bench/loop_timing.h"
#include "bench/stream_set.h"

namespace corvane::bench {

struct RunSettings {
  std::chrono::seconds startup_limit{60};
  std::chrono::seconds warmup{5};
  std::chrono::seconds window{30};
};

struct RunResult {
  std::string readers;
  std::size_t streams = 0;
  std::size_t streaming = 0;              // streams that delivered a picture within the start-up limit
  std::optional<double> startup_seconds;  // until the last of them did; none when some never did
  double window_seconds = 0;
  double cpu_percent_per_stream = 0;  // of one core
  double farm_cpu_percent = 0;        // the whole farm, of one core, over the window
  double baseline_mib = 0;
  double resident_mib = 0;  // at the window's end
  double largest_resident_mib = 0;
  double resident_mib_per_stream = 0;
  std::optional<double> proportional_mib_per_stream;
  std::uint64_t sent = 0;      // by the cameras, over the run
  std::uint64_t received = 0;  // by the readers
  std::uint64_t held = 0;      // pictures the readers hold until the next begins (HeldPictures per stream)
  std::uint64_t lost = 0;      // sent, not held, and never received
  std::size_t streams_with_losses = 0;
  std::uint64_t dropped_by_cameras = 0;  // due but not sent: late, or the connection full
  // The loop's passes: during start-up; in the window; and from the moment every stream had delivered a
  // picture until the cameras stop (warm-up, window, and the readers' notes after it).
  std::optional<PassTimes> startup_passes;
  std::optional<PassTimes> passes;
  std::optional<PassTimes> streaming_passes;
  std::vector<std::string> notes;
};

// Runs the measurement; none, with a reason in *error, when the readers or the farm fail.
std::optional<RunResult> MeasureRun(StreamSet& streams, CameraFarm& farm, const RunSettings& settings,
                                    std::string* error);

// The result as "name value" lines, for scripts/bench.
std::string Describe(const RunResult& result);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_BENCHMARK_RUN_H_
