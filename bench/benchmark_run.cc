#include "bench/benchmark_run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <numeric>
#include <thread>

namespace corvane::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStartupPoll = 10ms;
constexpr auto kSample = 1s;
// The readers are taken to have everything once their counts stood still this long after the stall.
constexpr auto kQuiet = 1500ms;
constexpr auto kQuietLimit = 20s;

constexpr double kMiB = 1024.0 * 1024.0;

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::uint64_t Sum(const std::vector<std::uint64_t>& counts) {
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

// Waits until every stream has a picture or the limit passes; the time the last one came, or none.
std::optional<Clock::time_point> AwaitEveryStream(StreamSet& streams, Clock::time_point begun,
                                                  std::chrono::seconds limit, std::size_t* streaming) {
  for (;;) {
    const std::vector<std::uint64_t> received = streams.Received();
    const auto now = Clock::now();
    *streaming =
        static_cast<std::size_t>(std::count_if(received.begin(), received.end(), [](auto n) { return n > 0; }));
    if (*streaming == received.size()) return now;
    if (now - begun >= limit) return std::nullopt;
    std::this_thread::sleep_for(kStartupPoll);
  }
}

// Once the cameras are stalled: waits until the readers' counts stand still.
void AwaitQuiet(StreamSet& streams) {
  std::vector<std::uint64_t> received = streams.Received();
  const auto limit = Clock::now() + kQuietLimit;
  auto unchanged_since = Clock::now();
  while (Clock::now() - unchanged_since < kQuiet && Clock::now() < limit) {
    std::this_thread::sleep_for(kQuiet / 6);
    std::vector<std::uint64_t> now = streams.Received();
    if (now != received) {
      received = std::move(now);
      unchanged_since = Clock::now();
    }
  }
}

double FarmCpuSeconds(const CameraFarm& farm) {
  const auto usage = UsageOf(farm.pid());
  return usage ? usage->cpu_seconds : 0;
}

}  // namespace

std::optional<RunResult> MeasureRun(StreamSet& streams, CameraFarm& farm, const RunSettings& settings,
                                    std::string* error) {
  RunResult result;
  result.readers = streams.name();
  result.streams = farm.cameras().size();
  if (!streams.Prepare(farm, error)) return std::nullopt;
  std::this_thread::sleep_for(kSample);  // whatever the readers start settles
  const ProcessUsage baseline = streams.Cost();
  result.baseline_mib = static_cast<double>(baseline.resident_bytes) / kMiB;

  streams.ResetPasses();
  const auto begun = Clock::now();
  if (!streams.Begin(farm, error)) return std::nullopt;
  const auto all_streaming = AwaitEveryStream(streams, begun, settings.startup_limit, &result.streaming);
  if (all_streaming) result.startup_seconds = SecondsBetween(begun, *all_streaming);
  result.startup_passes = streams.Passes();
  streams.ResetPasses();

  std::this_thread::sleep_for(settings.warmup);
  const std::optional<PassTimes> warmup_passes = streams.Passes();
  streams.ResetPasses();
  const ProcessUsage start = streams.Cost();
  const double farm_start = FarmCpuSeconds(farm);
  const auto window_start = Clock::now();
  std::uint64_t largest = start.resident_bytes;
  ProcessUsage end = start;
  while (Clock::now() - window_start < settings.window) {
    std::this_thread::sleep_for(std::min<Clock::duration>(kSample, settings.window - (Clock::now() - window_start)));
    end = streams.Cost();
    largest = std::max(largest, end.resident_bytes);
    streams.Received();  // readers whose counts come by pipe are kept drained
  }
  const auto window_end = Clock::now();
  result.passes = streams.Passes();
  streams.ResetPasses();
  result.window_seconds = SecondsBetween(window_start, window_end);
  const double streams_count = static_cast<double>(result.streams);
  result.cpu_percent_per_stream = 100.0 * (end.cpu_seconds - start.cpu_seconds) / result.window_seconds / streams_count;
  result.farm_cpu_percent = 100.0 * (FarmCpuSeconds(farm) - farm_start) / result.window_seconds;
  result.resident_mib = static_cast<double>(end.resident_bytes) / kMiB;
  result.largest_resident_mib = static_cast<double>(largest) / kMiB;
  const double grown = streams.CostsFromZero()
                           ? static_cast<double>(end.resident_bytes)
                           : static_cast<double>(end.resident_bytes) - static_cast<double>(baseline.resident_bytes);
  result.resident_mib_per_stream = grown / kMiB / streams_count;
  if (const auto proportional = streams.ProportionalBytes()) {
    result.proportional_mib_per_stream = static_cast<double>(*proportional) / kMiB / streams_count;
  }
  result.notes = streams.Notes();
  if (const std::optional<PassTimes> later = streams.Passes(); later && warmup_passes && result.passes) {
    result.streaming_passes = Merge(Merge(*warmup_passes, *result.passes), *later);
  }

  // A stall drops every picture that falls due while it lasts: the cameras' own drops are those before it.
  const auto before_stall = farm.Pictures();
  if (!before_stall || !farm.Control("rtsp stall on", error)) {
    if (error->empty()) *error = "the camera farm did not count its pictures";
    return std::nullopt;
  }
  AwaitQuiet(streams);
  const std::vector<std::uint64_t> received = streams.Settled(farm);
  const auto pictures = farm.Pictures();
  if (!pictures || pictures->size() != received.size()) {
    *error = "the camera farm did not count its pictures";
    return std::nullopt;
  }
  const std::uint64_t held = streams.HeldPictures();
  for (std::size_t i = 0; i < received.size(); ++i) {
    const SentPictures& camera = (*pictures)[i];
    result.sent += camera.sent;
    if (i < before_stall->size()) result.dropped_by_cameras += (*before_stall)[i].dropped;
    const std::uint64_t held_here = std::min(held, camera.sent);
    result.held += held_here;
    const std::uint64_t due = camera.sent - held_here;
    if (received[i] < due) {
      result.lost += due - received[i];
      ++result.streams_with_losses;
    }
  }
  result.received = Sum(received);
  streams.End();
  return result;
}

std::string Describe(const RunResult& r) {
  std::string text;
  const auto line = [&text](const char* name, const std::string& value) {
    text += std::string(name) + " " + value + "\n";
  };
  const auto number = [](double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    return std::string(buffer);
  };
  line("readers", r.readers);
  line("streams", std::to_string(r.streams));
  line("streaming", std::to_string(r.streaming));
  line("startup_seconds", r.startup_seconds ? number(*r.startup_seconds) : "none");
  line("window_seconds", number(r.window_seconds));
  line("cpu_percent_per_stream", number(r.cpu_percent_per_stream));
  line("farm_cpu_percent", number(r.farm_cpu_percent));
  line("baseline_mib", number(r.baseline_mib));
  line("resident_mib", number(r.resident_mib));
  line("largest_resident_mib", number(r.largest_resident_mib));
  line("resident_mib_per_stream", number(r.resident_mib_per_stream));
  if (r.proportional_mib_per_stream) line("proportional_mib_per_stream", number(*r.proportional_mib_per_stream));
  line("pictures_sent", std::to_string(r.sent));
  line("pictures_received", std::to_string(r.received));
  line("pictures_held", std::to_string(r.held));
  line("pictures_lost", std::to_string(r.lost));
  line("streams_with_losses", std::to_string(r.streams_with_losses));
  line("pictures_dropped_by_cameras", std::to_string(r.dropped_by_cameras));
  const auto passes = [&](const char* prefix, const std::optional<PassTimes>& times) {
    if (!times) return;
    const std::string p(prefix);
    line((p + "passes").c_str(), std::to_string(times->passes));
    line((p + "slow_passes").c_str(), std::to_string(times->slow_passes));
    line((p + "longest_pass_ms").c_str(), number(static_cast<double>(times->longest_ns) / 1e6));
    line((p + "mean_pass_ms").c_str(),
         number(times->passes != 0 ? static_cast<double>(times->busy_ns) / 1e6 / static_cast<double>(times->passes)
                                   : 0));
  };
  passes("startup_", r.startup_passes);
  passes("", r.passes);
  passes("streaming_", r.streaming_passes);
  for (const std::string& note : r.notes) text += note + "\n";
  return text;
}

}  // namespace corvane::bench
