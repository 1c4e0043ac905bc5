// The fault soak: the real libcorvane.so, loaded and driven by the small host's core, records one camera of
// every kind (soak_fleet.h) at once, while a seeded random schedule kills, stalls, restarts and garbles the
// cameras and the host changes, disables, removes and adds their devices, and Close and Unload come at a
// random moment of the cameras' connections. Each cycle is one Load to one Unload, and it shows:
//
//   - a healthy camera (untouched since it was last recorded again) loses no picture: each record of its
//     stream is the clip's next picture (named by its last unit, soak_fleet.h), unless the camera itself
//     dropped one, and none is more than a few seconds late;
//   - every camera that comes back, or whose device is enabled, added or changed, is recorded again within
//     the plug-in's rule for its kind (soak_fleet.h);
//   - after Unload the plug-in has released every buffer, the process holds as many descriptors as before
//     Load, and once the cameras are gone as much heap as before the cycle, within a small margin (from the
//     second cycle on: the first also sets up what the libraries keep for the process's life);
//     LeakSanitizer, under asan, judges the rest at exit.
//
// CORVANE_SOAK_SECONDS sets how long the schedule runs (the short form by default), CORVANE_SOAK_SEED repeats
// a schedule; the seed is printed first. The schedule's choices follow the seed and when they come follows
// the cameras' recovery on the real clock, so a seed repeats the faults in their order, not to the
// millisecond. A failure names its seed, cycle and time, with what the schedule did and the plug-in logged
// just before.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/soak/soak_fleet.h"
#include "end_to_end/streaming/allocation_counter.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/gst_rtsp_server.h"
#include "support/private_network.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SOAK_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SOAK_SANITIZER_HEAP 1
#endif
#endif
#ifdef CORVANE_SOAK_SANITIZER_HEAP
// The sanitizer's allocator, which owns the heap in this build, counts what is in use.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace corvane::test::soak {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// The short form's schedule, which CTest runs.
constexpr int kShortSeconds = 30;
// How often the schedule looks at the cameras, and how often on average it does something.
constexpr milliseconds kTick{100};
constexpr milliseconds kMeanPause{700};
// A camera recorded again is judged from the first key frame of each of its streams this long after its
// fault ended: a stream the plug-in had given up on before the fault ended may still be replaced.
constexpr milliseconds kSettle{1500};
// A camera is touched again only once it has been healthy this long.
constexpr milliseconds kRestBetweenFaults{1500};
// A healthy stream's pictures come at 15 a second; this long without one is a stream that stopped.
constexpr milliseconds kLongestGap{3000};
// What the loaded machine may take to close the cameras' side of the plug-in's connections after Unload.
constexpr milliseconds kDescriptorPatience{5000};
// The heap the cycles may leave behind, for the allocator's own bookkeeping.
constexpr std::size_t kHeapMargin = 64 << 10;
// A failure shows what happened this long before it.
constexpr milliseconds kContext{4000};
// At most this many cameras are out at once.
constexpr std::size_t kMostFaulted = 5;

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

std::size_t OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return 0;
  std::size_t count = 0;
  while (const dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  closedir(folder);
  return count - 1;  // the folder's own
}

std::string DescriptorList() {
  std::string list;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(folder)) {
      if (entry->d_name[0] == '.') continue;
      char target[256] = {};
      const std::string path = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
      list += std::string(" ") + entry->d_name + "=" + (length > 0 ? target : "?");
    }
    closedir(folder);
  }
  return list;
}

std::size_t HeapInUse() {
#ifdef CORVANE_SOAK_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// --- What the host received ---

struct Arrival {
  Clock::time_point at;
  long index;  // the picture's place in its clip; -1 for bytes that are no picture of it
  std::size_t pictures;
  bool key;
};

// The records of one cycle, kept by the host's sinks on the plug-in's thread.
class Received {
 public:
  explicit Received(const ClipIndex& clips) : clips_(clips) {}

  void Video(const HostRecord& record, std::string_view data) {
    streaming::HostWork host_work;
    const auto source = static_cast<std::uint32_t>(record.source);
    const int device = static_cast<int>((source >> 8) & 0xFF);
    const auto& kinds = Kinds();
    if (device < 1 || device > static_cast<int>(kinds.size())) return;
    const std::optional<ClipIndex::Place> place = clips_.Find(kinds[static_cast<std::size_t>(device - 1)].clip, data);
    std::lock_guard lock(mutex_);
    streams_[source].push_back({Clock::now(), place ? static_cast<long>(place->index) : -1,
                                place ? place->pictures : std::size_t{0}, record.frame_type == 1});
    ++frames_;
  }

  void Log(std::string_view text) {
    streaming::HostWork host_work;
    std::lock_guard lock(mutex_);
    logs_.push_back({Clock::now(), std::string(text)});
    if (logs_.size() > kKeptLogs) logs_.pop_front();
  }

  // The first record of the device at or after `time`.
  std::optional<Clock::time_point> FirstAfter(int device, Clock::time_point time) const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> first;
    for (const auto& [source, arrivals] : streams_) {
      if (static_cast<int>((source >> 8) & 0xFF) != device) continue;
      const auto found = From(arrivals, time);
      if (found != arrivals.end() && (!first || found->at < *first)) first = found->at;
    }
    return first;
  }

  // When every stream of the device that has had a record since `time` has had a key frame since, after its
  // first record; none while one still waits for it. The first record after a fault may be the picture the
  // stream held when the fault came (a picture is handed on when the next one starts), what follows it until
  // a key frame what was left of the stream, and a decoder starts again at the key frame.
  std::optional<Clock::time_point> KeyFramesAfter(int device, Clock::time_point time) const {
    std::lock_guard lock(mutex_);
    std::optional<Clock::time_point> last;
    for (const auto& [source, arrivals] : streams_) {
      if (static_cast<int>((source >> 8) & 0xFF) != device) continue;
      auto found = From(arrivals, time);
      if (found == arrivals.end()) continue;
      found = std::find_if(found + 1, arrivals.end(), [](const Arrival& arrival) { return arrival.key; });
      if (found == arrivals.end()) return std::nullopt;
      if (!last || found->at > *last) last = found->at;
    }
    return last;
  }

  std::map<std::uint32_t, std::vector<Arrival>> Streams() const {
    std::lock_guard lock(mutex_);
    return streams_;
  }
  std::uint64_t frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // The log lines that came from `from` to `to`, each with its time in the cycle.
  std::string LogsBetween(Clock::time_point from, Clock::time_point to, Clock::time_point start) const {
    std::lock_guard lock(mutex_);
    std::string text;
    for (const TimedLine& line : logs_) {
      if (line.at < from || line.at > to) continue;
      char stamp[24];
      std::snprintf(stamp, sizeof stamp, "\n  %8.3f log ", Seconds(line.at - start));
      text += stamp + line.text;
    }
    return text;
  }

 private:
  struct TimedLine {
    Clock::time_point at;
    std::string text;
  };
  static constexpr std::size_t kKeptLogs = 4000;
  static std::vector<Arrival>::const_iterator From(const std::vector<Arrival>& arrivals, Clock::time_point time) {
    return std::lower_bound(arrivals.begin(), arrivals.end(), time,
                            [](const Arrival& arrival, Clock::time_point t) { return arrival.at < t; });
  }
  const ClipIndex& clips_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::vector<Arrival>> streams_;  // by address word
  std::deque<TimedLine> logs_;
  std::uint64_t frames_ = 0;
};

// --- The plug-in ---

// libcorvane.so loaded, opened and reading with the tests' retry time, its records going to `received`.
// The host keeps no copy of a record: a soak of minutes would hold every frame.
std::unique_ptr<host::PluginHost> LoadPlugin(const host::CipherKey& key, Received& received, std::string& error) {
  std::unique_ptr<host::PluginLibrary> library =
      host::PluginLibrary::Open((BuildDir() / "libcorvane.so").string(), &error);
  if (!library) return nullptr;
  auto plugin =
      std::make_unique<host::PluginHost>(std::move(library), host::PluginHost::Options{.keep_records = false});
  plugin->SetSink(kHostRecordVideo,
                  [&received](const HostRecord& record, std::string_view data) { received.Video(record, data); });
  plugin->SetSink(kHostRecordLog, [&received](const HostRecord& record, std::string_view data) {
    if (record.format == kFormatLogText) received.Log(data);
  });
  plugin->SetCipher([&key](HostRecord& request) {
    streaming::HostWork host_work;
    return key.Answer(request);
  });
  if (!plugin->Load(&error)) return nullptr;
  plugin->Open();
  plugin->StartReading();
  return plugin;
}

// Hands a document over and waits until the processing loop has released it.
bool Configure(host::PluginHost& plugin, const std::string& xml) {
  const std::uint64_t released = plugin.Buffers().released;
  if (!plugin.SendConfiguration(xml)) return false;
  return plugin.WaitUntil([&] { return plugin.Buffers().released > released; }, kPatience);
}

// --- The schedule ---

enum class State {
  kHealthy,     // recorded since `since`; judged from there
  kFaulted,     // until `lift_at`
  kRecovering,  // the fault ended at `restored`; awaiting its first record
  kLost,        // not recorded again in time; left alone for the rest of the cycle
};

struct Span {
  Clock::time_point from;
  Clock::time_point to;
};

// One camera as the schedule sees it.
struct Watch {
  SoakCamera* camera;
  State state = State::kRecovering;
  Action action = Action::kChange;
  Clock::time_point started;  // of the fault
  Clock::time_point lift_at;
  Clock::time_point restored;
  Clock::time_point since;
  std::vector<Span> windows;
  // When the camera dropped pictures of its own: somewhere between two looks at its count.
  std::vector<Span> camera_drops;
  std::uint64_t dropped = 0;
  Clock::time_point looked;
};

struct Totals {
  std::map<std::string, int> actions;
  std::map<std::string, double> slowest_return;  // by kind: seconds from the fault's end to the next record
  std::uint64_t frames = 0;
  std::uint64_t frames_judged = 0;
  std::uint64_t windows = 0;
  std::uint64_t excused = 0;  // breaks after the camera's own drops
  int cycles = 0;
  long long heap_growth = 0;  // from the end of the first cycle to the end of the last
};

class Soak {
 public:
  // The long form also stalls older cameras for longer than their 30 s rule of silence.
  Soak(std::uint32_t seed, const ClipIndex& clips, bool long_form)
      : random_(seed), seed_(seed), clips_(clips), long_form_(long_form) {}

  // One Load to one Unload, `length` of schedule after the devices were configured.
  void Cycle(Clock::duration length);
  const std::vector<std::string>& failures() const { return failures_; }
  const Totals& totals() const { return totals_; }

 private:
  // A fault of the plug-in's, with what the schedule did and the plug-in logged around `when`.
  void Fail(const std::string& what, std::optional<Clock::time_point> when = std::nullopt) {
    const Clock::time_point at = when.value_or(Clock::now());
    std::string context;
    for (const auto& [time, line] : timeline_) {
      if (time < at - kContext || time > at + 1s) continue;
      char stamp[24];
      std::snprintf(stamp, sizeof stamp, "\n  %8.3f ", Seconds(time - cycle_start_));
      context += stamp + line;
    }
    if (received_) context += received_->LogsBetween(at - kContext, at + 1s, cycle_start_);
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, ", cycle %d, %.3f s: ", totals_.cycles, Seconds(at - cycle_start_));
    failures_.push_back("seed " + std::to_string(seed_) + stamp + what + context);
  }
  void Note(const Watch& watch, const std::string& what) {
    timeline_.emplace_back(Clock::now(), std::to_string(watch.camera->device()) + " " + what);
  }
  milliseconds Between(milliseconds low, milliseconds high) {
    return milliseconds(std::uniform_int_distribution<long>(low.count(), high.count())(random_));
  }
  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  void Step(Clock::time_point now);
  void Look(Watch& watch, Clock::time_point now);
  void StartFault(Watch& watch, Clock::time_point now);
  void EndFault(Watch& watch, Clock::time_point now);
  milliseconds Hold(const Watch& watch, Action action);
  void CloseWindow(Watch& watch, Clock::time_point now);
  void Judge();
  bool Send(const std::string& device_elements, const std::string& why);

  std::mt19937 random_;
  const std::uint32_t seed_;
  const ClipIndex& clips_;
  const bool long_form_;
  std::vector<std::string> failures_;
  Totals totals_;
  std::size_t heap_after_first_ = 0;

  // The cycle's.
  Clock::time_point cycle_start_;
  std::vector<std::unique_ptr<SoakCamera>> cameras_;
  std::vector<Watch> watches_;
  std::vector<std::pair<Clock::time_point, std::string>> timeline_;  // what the schedule did
  std::unique_ptr<Received> received_;
  std::unique_ptr<host::PluginHost> plugin_;
};

milliseconds Soak::Hold(const Watch& watch, Action action) {
  switch (action) {
    // Now and then longer than the plug-in's 10 s without video, after which it gives the session up.
    case Action::kStall:
      if (watch.camera->kind().family != Family::kOlder) return Between(300ms, 13000ms);
      return long_form_ && Chance(0.2) ? Between(31000ms, 36000ms) : Between(300ms, 8000ms);
    case Action::kKill: return Between(200ms, 8000ms);
    case Action::kRefuseRtsp: return Between(200ms, 12000ms);
    case Action::kDisable:
    case Action::kRemove: return Between(0ms, 5000ms);
    default: return 0ms;
  }
}

bool Soak::Send(const std::string& device_elements, const std::string& why) {
  if (Configure(*plugin_, ConfigDocument(device_elements))) return true;
  Fail("the plug-in did not take the configuration (" + why + ")");
  return false;
}

void Soak::StartFault(Watch& watch, Clock::time_point now) {
  SoakCamera& camera = *watch.camera;
  const std::vector<Action>& faults = camera.kind().faults;
  const Action action = faults[std::uniform_int_distribution<std::size_t>(0, faults.size() - 1)(random_)];
  const milliseconds hold = Hold(watch, action);
  CloseWindow(watch, now);
  ++totals_.actions[ActionName(action)];
  watch.action = action;
  watch.state = State::kFaulted;
  watch.started = now;
  watch.lift_at = now + hold;
  Note(watch, std::string(ActionName(action)) + " for " + std::to_string(hold.count()) + " ms");
  switch (action) {
    case Action::kChange:
      camera.Change();
      Send(camera.DeviceElement(), "a change");
      break;
    case Action::kDisable: Send(camera.DisabledElement(false), "disable"); break;
    case Action::kRemove: Send(camera.RemovedElement(), "remove"); break;
    default:
      if (!camera.Apply(action, hold, random_))
        Fail(std::string(camera.kind().name) + " was down for " + ActionName(action));
  }
}

void Soak::EndFault(Watch& watch, Clock::time_point now) {
  SoakCamera& camera = *watch.camera;
  switch (watch.action) {
    case Action::kKill: {
      std::string error;
      if (!camera.Start(error)) {
        // The port may be held a moment longer; the next look tries again, for a while.
        if (now - watch.lift_at > 10s) Fail(std::string(camera.kind().name) + " could not be restarted: " + error);
        if (now - watch.lift_at <= 10s) return;
        watch.state = State::kLost;
        return;
      }
      break;
    }
    case Action::kStall: camera.Lift(Action::kStall); break;
    case Action::kDisable: Send(camera.DisabledElement(true), "enable"); break;
    case Action::kRemove: Send(camera.DeviceElement(), "add again"); break;
    default: break;
  }
  watch.state = State::kRecovering;
  watch.restored = Clock::now();
  Note(watch, std::string(ActionName(watch.action)) + " ended");
}

void Soak::CloseWindow(Watch& watch, Clock::time_point now) {
  if (watch.state == State::kHealthy && now > watch.since) watch.windows.push_back({watch.since, now});
}

void Soak::Look(Watch& watch, Clock::time_point now) {
  const camera_sim::PictureCounts pictures = watch.camera->Pictures();
  if (pictures.dropped > watch.dropped) watch.camera_drops.push_back({watch.looked, now});
  watch.dropped = pictures.dropped;
  watch.looked = now;
  const CameraKind& kind = watch.camera->kind();
  switch (watch.state) {
    case State::kFaulted:
      if (now >= watch.lift_at) EndFault(watch, now);
      return;
    case State::kRecovering:
    case State::kLost: {
      const int device = watch.camera->device();
      const std::optional<Clock::time_point> back = received_->FirstAfter(device, watch.restored);
      if (back) {
        double& slowest = totals_.slowest_return[kind.name];
        slowest = std::max(slowest, Seconds(*back - watch.restored));
      }
      const std::optional<Clock::time_point> judged =
          back ? received_->KeyFramesAfter(device, watch.restored + kSettle) : std::nullopt;
      if (judged) {
        if (watch.state == State::kLost) return;  // came back late: already reported
        watch.state = State::kHealthy;
        watch.since = *judged;
        Note(watch, "recorded again " + std::to_string(Seconds(*back - watch.restored)) + " s after");
        return;
      }
      if (watch.state == State::kRecovering && now - watch.restored > kind.recorded_again) {
        const std::string after = std::to_string(kind.recorded_again.count()) + " s after " + ActionName(watch.action);
        Fail(std::string(kind.name) + " (device " + std::to_string(device) + ") " +
                 (back ? "had records again " + std::to_string(Seconds(*back - watch.restored)) +
                             " s after its fault ended, but not a key frame on every stream " +
                             std::to_string(kSettle.count()) + " ms later within " + after
                       : "was not recorded again within " + after),
             watch.restored + kContext);
        watch.state = State::kLost;
      }
      return;
    }
    case State::kHealthy: return;
  }
}

void Soak::Step(Clock::time_point now) {
  for (Watch& watch : watches_) Look(watch, now);
  if (!Chance(static_cast<double>(kTick.count()) / kMeanPause.count())) return;
  std::size_t out = 0;
  std::vector<Watch*> ready;
  for (Watch& watch : watches_) {
    out += watch.state != State::kHealthy;
    if (watch.state == State::kHealthy && now - watch.since >= kRestBetweenFaults) ready.push_back(&watch);
  }
  if (ready.empty() || out >= kMostFaulted) return;
  StartFault(*ready[std::uniform_int_distribution<std::size_t>(0, ready.size() - 1)(random_)], now);
}

// Every healthy window's records must be the clip's pictures one after another, with no long pause, but
// where the camera itself dropped pictures.
void Soak::Judge() {
  const std::map<std::uint32_t, std::vector<Arrival>> streams = received_->Streams();
  for (const Watch& watch : watches_) {
    const CameraKind& kind = watch.camera->kind();
    const auto excused = [&](Clock::time_point from, Clock::time_point to) {
      return std::any_of(watch.camera_drops.begin(), watch.camera_drops.end(),
                         [&](const Span& drop) { return drop.to >= from - 1s && drop.from <= to + 300ms; });
    };
    for (const auto& [source, arrivals] : streams) {
      if (static_cast<int>((source >> 8) & 0xFF) != watch.camera->device()) continue;
      char address[16];
      std::snprintf(address, sizeof address, "%08x", source);
      for (const Span& window : watch.windows) {
        ++totals_.windows;
        const Arrival* previous = nullptr;
        for (const Arrival& arrival : arrivals) {
          if (arrival.at < window.from || arrival.at > window.to) continue;
          ++totals_.frames_judged;
          const std::string where = std::string(kind.name) + ", stream " + address + ", " +
                                    std::to_string(Seconds(arrival.at - cycle_start_)) + " s";
          if (arrival.index < 0) {
            Fail(where + ": a record that is no picture of the clip, in a healthy window", arrival.at);
          } else if (previous != nullptr && previous->index >= 0 &&
                     static_cast<std::size_t>(arrival.index) !=
                         (static_cast<std::size_t>(previous->index) + 1) % arrival.pictures) {
            if (excused(previous->at, arrival.at)) {
              ++totals_.excused;
            } else {
              Fail(where + ": picture " + std::to_string(arrival.index) + " followed picture " +
                       std::to_string(previous->index) + " in a healthy window",
                   arrival.at);
            }
          } else if (previous != nullptr && arrival.at - previous->at > kLongestGap &&
                     !excused(previous->at, arrival.at)) {
            Fail(where + ": " + std::to_string(Seconds(arrival.at - previous->at)) + " s without a picture",
                 arrival.at);
          }
          previous = &arrival;
        }
        if (window.to - window.from > kLongestGap && (previous == nullptr || window.to - previous->at > kLongestGap))
          Fail(std::string(kind.name) + ", stream " + address + ": no picture in the last " +
               std::to_string(Seconds(window.to - (previous ? previous->at : window.from))) + " s of a healthy window");
      }
    }
  }
}

void Soak::Cycle(Clock::duration length) {
  ++totals_.cycles;
  const std::size_t heap_before = HeapInUse();
  const std::size_t descriptors_at_start = OpenDescriptors();
  {
    WorkDir dir;
    std::string error;
    std::optional<host::CipherKey> key = host::CipherKey::LoadOrCreate("corvane-host.key", &error);
    ASSERT_TRUE(key) << error;
    cycle_start_ = Clock::now();
    for (std::size_t i = 0; i < Kinds().size(); ++i) {
      cameras_.push_back(std::make_unique<SoakCamera>(Kinds()[i], static_cast<int>(i + 1)));
      ASSERT_TRUE(cameras_.back()->Start(error)) << Kinds()[i].name << ": " << error;
      watches_.push_back({.camera = cameras_.back().get()});
    }
    const std::size_t descriptors_before_load = OpenDescriptors();
    received_ = std::make_unique<Received>(clips_);
    plugin_ = LoadPlugin(*key, *received_, error);
    ASSERT_TRUE(plugin_) << error;
    ASSERT_TRUE(Configure(*plugin_, GlobalsDocument(kSecondsPerConnect)));
    std::string devices;
    for (const auto& camera : cameras_) devices += camera->DeviceElement();
    Send(devices, "the first configuration");
    const Clock::time_point configured = Clock::now();
    for (Watch& watch : watches_) watch.restored = configured;

    const Clock::time_point end = configured + length;
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
      Step(now);
      std::this_thread::sleep_for(kTick);
    }

    // Close and Unload, whatever the cameras' connections are doing.
    const Clock::time_point closing = Clock::now();
    std::string doing;
    for (Watch& watch : watches_) {
      CloseWindow(watch, closing);
      if (watch.state == State::kHealthy) continue;
      const bool first = watch.state == State::kRecovering && watch.restored == configured;
      const Clock::time_point since = watch.state == State::kFaulted ? watch.started : watch.restored;
      char text[96];
      std::snprintf(text, sizeof text, " %d:%s%s+%.1fs", watch.camera->device(),
                    first ? "connecting" : ActionName(watch.action),
                    watch.state == State::kFaulted ? "" : (watch.state == State::kLost ? ",lost" : ",returning"),
                    Seconds(closing - since));
      doing += text;
    }
    plugin_->Shutdown();
    const host::BufferCounts buffers = plugin_->Buffers();
    if (buffers.abandoned != 0 || buffers.unexpected != 0 || buffers.outstanding != 0)
      Fail("after Unload " + std::to_string(buffers.abandoned) + " buffers were never released and " +
           std::to_string(buffers.unexpected) + " released twice or unknown");
    plugin_.reset();
    totals_.frames += received_->frames();
    Judge();

    // The cameras as they were before Load: every fault lifted, every camera up.
    for (Watch& watch : watches_) {
      watch.camera->Lift(Action::kStall);
      if (!watch.camera->up()) {
        for (int attempt = 0; attempt < 50 && !watch.camera->Start(error); ++attempt)
          std::this_thread::sleep_for(200ms);
        if (!watch.camera->up()) Fail(std::string(watch.camera->kind().name) + " could not be restarted: " + error);
      }
    }
    // A camera that refuses RTSP connections listens again when its refusal ends.
    Clock::time_point listening = Clock::now();
    for (const Watch& watch : watches_)
      if (watch.state == State::kFaulted && watch.action == Action::kRefuseRtsp)
        listening = std::max(listening, watch.lift_at);
    std::this_thread::sleep_until(listening);
    const bool descriptors_back =
        Eventually([&] { return OpenDescriptors() == descriptors_before_load; }, kDescriptorPatience);
    const std::size_t descriptors_after_unload = OpenDescriptors();
    if (!descriptors_back)
      Fail("after Unload the process holds " + std::to_string(descriptors_after_unload) + " descriptors, " +
           std::to_string(descriptors_before_load) + " before Load:" + DescriptorList());

    // Given back, not kept for the next cycle: the heap is measured next.
    watches_.clear();
    watches_.shrink_to_fit();
    cameras_.clear();
    cameras_.shrink_to_fit();
    timeline_.clear();
    timeline_.shrink_to_fit();
    std::printf(
        "soak cycle %d: %.1f s, Close %.1f s after the devices were configured, cameras out:%s; %llu video "
        "records; descriptors %zu before Load, %zu after Unload\n",
        totals_.cycles, Seconds(Clock::now() - cycle_start_), Seconds(closing - configured),
        doing.empty() ? " none" : doing.c_str(), static_cast<unsigned long long>(received_->frames()),
        descriptors_before_load, descriptors_after_unload);
    received_.reset();
  }
  // With the cameras gone too, the process is back where the cycle began.
  if (!Eventually([&] { return OpenDescriptors() == descriptors_at_start; }, kDescriptorPatience))
    Fail("after the cycle the process holds " + std::to_string(OpenDescriptors()) + " descriptors, " +
         std::to_string(descriptors_at_start) + " before it:" + DescriptorList());
  const std::size_t heap_after = HeapInUse();
  const long long grown = static_cast<long long>(heap_after) - static_cast<long long>(heap_before);
  std::printf("soak cycle %d: heap in use %zu bytes before, %zu after (%+lld)\n", totals_.cycles, heap_before,
              heap_after, grown);
  // The first cycle also sets up what the libraries keep for the process's life; from its end on, neither a
  // cycle nor all of them together may leave more than the margin.
  if (totals_.cycles == 1) heap_after_first_ = heap_after;
  const long long since_first = static_cast<long long>(heap_after) - static_cast<long long>(heap_after_first_);
  if (totals_.cycles > 1 && grown > static_cast<long long>(kHeapMargin))
    Fail("the cycle left " + std::to_string(grown) + " bytes more heap in use");
  if (totals_.cycles > 1 && since_first > static_cast<long long>(kHeapMargin))
    Fail("the cycles since the first left " + std::to_string(since_first) + " bytes more heap in use");
  totals_.heap_growth = since_first;
  std::fflush(stdout);
}

std::uint32_t Seed() {
  if (const char* text = std::getenv("CORVANE_SOAK_SEED"))
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

int SoakSeconds() {
  if (const char* text = std::getenv("CORVANE_SOAK_SECONDS"))
    return static_cast<int>(std::clamp(std::strtol(text, nullptr, 10), 1L, 24L * 3600));
  return kShortSeconds;
}

TEST(FaultSoak, EveryCameraKindUnderFaultsHostChangesAndUnloads) {
  ASSERT_EQ(PrivateNetworkProblem(), "") << "the tunnels and the older RTSP camera need ports 80, 443 and 554";
  ASSERT_EQ(GstRtspServer::Unavailable(), "");
  ASSERT_FALSE(BuildDir().empty()) << "CORVANE_BUILD_DIR names the build folder";
  std::string error;
  const std::optional<ClipIndex> clips = ClipIndex::Make(error);
  ASSERT_TRUE(clips) << error;
  // The library stays mapped between the cycles, as in a host that loads it once, so that the heap measured
  // is the plug-in's: each dlopen and dlclose of it leaves about 2 KiB with the loader (2,080 bytes a
  // reload under asan, where a Load to Unload with the library mapped leaves none).
  void* const pinned = dlopen((BuildDir() / "libcorvane.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(pinned, nullptr) << dlerror();

  const std::uint32_t seed = Seed();
  const int seconds = SoakSeconds();
  std::printf("soak seed %u (CORVANE_SOAK_SEED=%u repeats it), %d s of schedule\n", seed, seed, seconds);
  std::fflush(stdout);
  Soak soak(seed, *clips, seconds > kShortSeconds);
  std::mt19937 lengths(seed ^ 0x5eedu);
  // Cycles that Close while the cameras are still being connected (identification, DESCRIBE, SETUP, PLAY,
  // the tunnels' set-up), and cycles long enough for faults and their recovery.
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  bool first = true;
  while (!::testing::Test::HasFatalFailure()) {
    const Clock::duration left = end - Clock::now();
    if (left <= 0s && !first) break;
    Clock::duration length;
    if (first || std::uniform_int_distribution<int>(0, 3)(lengths) == 0) {
      length = milliseconds(std::uniform_int_distribution<long>(0, 3000)(lengths));
    } else {
      length =
          std::min<Clock::duration>(left, std::chrono::seconds(std::uniform_int_distribution<int>(30, 120)(lengths)));
    }
    first = false;
    soak.Cycle(length);
  }

  const Totals& totals = soak.totals();
  std::string actions;
  for (const auto& [name, count] : totals.actions) actions += " " + name + " " + std::to_string(count);
  std::printf(
      "soak: %d cycles, actions:%s; %llu video records, %llu judged in %llu healthy windows (%llu breaks "
      "after the camera's own drops)\n",
      totals.cycles, actions.c_str(), static_cast<unsigned long long>(totals.frames),
      static_cast<unsigned long long>(totals.frames_judged), static_cast<unsigned long long>(totals.windows),
      static_cast<unsigned long long>(totals.excused));
  std::printf("soak: heap in use %+lld bytes from the end of the first cycle to the end of the last\n",
              totals.heap_growth);
  for (const auto& [kind, slowest] : totals.slowest_return)
    std::printf("soak: %s recorded again at most %.1f s after its fault ended\n", kind.c_str(), slowest);
  std::fflush(stdout);
  std::string failures;
  for (const std::string& failure : soak.failures()) failures += "\n" + failure;
  dlclose(pinned);
  EXPECT_TRUE(soak.failures().empty()) << soak.failures().size() << " faults (CORVANE_SOAK_SEED=" << seed
                                       << " repeats the schedule):" << failures;
}

}  // namespace
}  // namespace corvane::test::soak
