// What a benchmark run measures: a set of readers of the farm's streams, one stream per camera. Three kinds
// read them: the plug-in through the host's core (plugin_streams.h), FFmpeg with a process per stream
// (ffmpeg_streams.h), and a bare loop that only reads the sockets (bare_reader.h).
//
// The run (benchmark_run.h) calls these from its own thread, in this order: Prepare, Cost (the baseline),
// Begin, then Received, Cost and Passes as it measures, Notes, Settled, and End.
#ifndef CORVANE_BENCH_STREAM_SET_H_
#define CORVANE_BENCH_STREAM_SET_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/camera_farm.h"
#include "bench/loop_timing.h"
#include "bench/process_usage.h"

namespace corvane::bench {

class StreamSet {
 public:
  virtual ~StreamSet() = default;

  // The name in the results: "plugin", "ffmpeg" or "bare".
  virtual const char* name() const = 0;
  // What the readers need before the baseline is taken (a library loaded, a control sent to the farm).
  virtual bool Prepare(CameraFarm& farm, std::string* error) = 0;
  // Starts reading every camera's stream.
  virtual bool Begin(CameraFarm& farm, std::string* error) = 0;
  // The video pictures received so far from each camera, in camera order.
  virtual std::vector<std::uint64_t> Received() = 0;
  // The pictures received from each camera once the cameras have stopped sending and the readers have
  // taken what was on its way; it may end the readers, and close the farm's connections to that end.
  virtual std::vector<std::uint64_t> Settled(CameraFarm&) { return Received(); }
  // What the readers cost now: CPU time used, memory held.
  virtual ProcessUsage Cost() = 0;
  // The proportional set size of the readers, where it differs from what Cost says; none otherwise.
  virtual std::optional<std::uint64_t> ProportionalBytes() { return std::nullopt; }
  // Whether the readers' memory before Begin is part of the cost (a process per stream) or a baseline
  // that the streams' cost is measured from (one process for all).
  virtual bool CostsFromZero() const { return false; }
  // How many pictures of each stream a reader holds until the next one begins, so that they never reach
  // it while the camera is silent.
  virtual std::uint64_t HeldPictures() const { return 0; }
  // The processing loop's passes, where there is one to time.
  virtual std::optional<PassTimes> Passes() { return std::nullopt; }
  virtual void ResetPasses() {}
  // Anything more to report, as "name value" lines; called after the measurement, before End.
  virtual std::vector<std::string> Notes() { return {}; }
  virtual void End() = 0;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_STREAM_SET_H_
