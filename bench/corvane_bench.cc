// corvane-bench: one load measurement of the plug-in, of FFmpeg or of a bare reading loop against a farm of
// simulated cameras in another process. scripts/bench runs it for each reader and number of cameras and
// prints the table. See kUsage.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bare_reader.h"
#include "bench/benchmark_run.h"
#include "bench/camera_farm.h"
#include "bench/ffmpeg_streams.h"
#include "bench/loop_timing.h"
#include "bench/plugin_streams.h"

namespace corvane::bench {
namespace {

namespace fs = std::filesystem;

// A command line that cannot be used, including a run with FFmpeg when none was found, ends with
// 2; a run that could not be set up or measured ends with 1.
enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitBadArgument = 2 };

constexpr char kUsage[] =
    "Usage: corvane-bench plugin|ffmpeg|bare --cameras N --clip FILE [--seconds S] [--warmup S]\n"
    "                     [--startup-limit S] [--camera-program FILE] [--plugin FILE] [--ffmpeg FILE]\n"
    "\n"
    "Starts N simulated cameras in one corvane-camera process (--cameras), each streaming the H.264 clip\n"
    "FILE over RTSP, and reads every camera's stream over TCP with one of:\n"
    "  plugin  libcorvane.so through the host's core, all cameras in one configuration document\n"
    "  ffmpeg  an FFmpeg process per stream: -rtsp_transport tcp -i URL -c copy -f null -\n"
    "  bare    one loop that only reads the sockets\n"
    "Measures start-up until every stream delivered a picture, then after a warm-up (--warmup, 5 s) the CPU\n"
    "and memory over a window of --seconds (30), the loop's passes (plugin), and at the end the pictures\n"
    "each camera sent against those received. Prints the results as \"name value\" lines.\n"
    "\n"
    "  --startup-limit S  how long to wait for every stream (60)\n"
    "  --camera-program   corvane-camera (default: beside this program)\n"
    "  --plugin           libcorvane.so (default: beside this program)\n"
    "  --ffmpeg           ffmpeg (default: the first on PATH)\n";

// What Parse makes of the command line. An empty path stands for an option not given until Parse
// puts in the default; `ffmpeg` may still be empty afterwards, which Run refuses only when FFmpeg
// is the reader.
struct Arguments {
  std::string readers;
  std::size_t cameras = 0;
  std::string clip;
  RunSettings settings;
  std::string camera_program;
  std::string plugin;
  std::string ffmpeg;
};

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "corvane-bench: %s\n", message.c_str());
  return code;
}

// Accepts the text only if from_chars used all of it without an error. "30" gives 30; "30s" stops
// at the "s" and gives nothing, as do an empty text, a sign and a number too large for size_t.
std::optional<std::size_t> ParseCount(const std::string& text) {
  std::size_t number = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// Found through the kernel's link to the running executable, so it does not depend on how the
// program was called. Falls back to the working directory, which Run changes only after Parse is
// done.
fs::path OwnFolder() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : executable.parent_path();
}

// Tries `name` in the folders of PATH in order and returns the first match that can be executed,
// or an empty path. With "/usr/bin:/bin" the pieces are 0 to 8 and 9 to 13; the next start, 14, is
// past the size and ends the loop.
fs::path OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (std::size_t start = 0; start <= folders.size();) {
    // The last folder has no colon after it, and find then returns npos. Without the min, end + 1
    // would wrap round to 0 and the search would start over.
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    fs::path candidate = fs::path(folders.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The first word names the readers; the rest are taken as pairs of option and value, and an option
// given twice keeps its last value. The file options are made absolute here because the run later
// changes the working directory. On failure the result is empty and `error` says why.
std::optional<Arguments> Parse(const std::vector<std::string>& words, std::string* error) {
  Arguments arguments;
  if (words.empty()) {
    *error = "name the readers: plugin, ffmpeg or bare";
    return std::nullopt;
  }
  arguments.readers = words[0];
  if (arguments.readers != "plugin" && arguments.readers != "ffmpeg" && arguments.readers != "bare") {
    *error = "unknown readers " + arguments.readers + " (plugin, ffmpeg or bare)";
    return std::nullopt;
  }
  for (std::size_t i = 1; i < words.size(); i += 2) {
    const std::string& option = words[i];
    if (i + 1 >= words.size()) {
      *error = option + " needs a value";
      return std::nullopt;
    }
    const std::string& value = words[i + 1];
    // Leaves the field as it was when the value is not a number. It stores 0 like any other
    // number, so an option that may not be 0 checks for that itself.
    const auto seconds = [&](std::chrono::seconds* field) {
      const auto number = ParseCount(value);
      if (number) *field = std::chrono::seconds(*number);
      return number.has_value();
    };
    bool good = true;
    if (option == "--cameras") {
      const auto number = ParseCount(value);
      good = number && *number >= 1;
      if (good) arguments.cameras = *number;
    } else if (option == "--seconds") {
      good = seconds(&arguments.settings.window) && arguments.settings.window.count() > 0;
    } else if (option == "--warmup") {
      good = seconds(&arguments.settings.warmup);
    } else if (option == "--startup-limit") {
      good = seconds(&arguments.settings.startup_limit);
    } else if (std::string* path = option == "--clip"             ? &arguments.clip
                                   : option == "--camera-program" ? &arguments.camera_program
                                   : option == "--plugin"         ? &arguments.plugin
                                   : option == "--ffmpeg"         ? &arguments.ffmpeg
                                                                  : nullptr) {
      *path = fs::absolute(value).string();
    } else {
      *error = "unknown option " + option;
      return std::nullopt;
    }
    if (!good) {
      *error =
          option + " takes a whole number" + (option == "--warmup" || option == "--startup-limit" ? "" : " above 0");
      return std::nullopt;
    }
  }
  // 0 can only mean that --cameras was not given, since a given 0 was refused above.
  if (arguments.cameras == 0 || arguments.clip.empty()) {
    *error = "--cameras N and --clip FILE are needed";
    return std::nullopt;
  }
  if (arguments.camera_program.empty()) arguments.camera_program = (OwnFolder() / "corvane-camera").string();
  if (arguments.plugin.empty()) arguments.plugin = (OwnFolder() / "libcorvane.so").string();
  if (arguments.ffmpeg.empty()) arguments.ffmpeg = OnPath("ffmpeg").string();
  return arguments;
}

// Hundreds of streams, and their cameras' control connections, take more descriptors than the usual 1024.
void RaiseDescriptorLimit() {
  rlimit limit{};
  // Raises the soft limit to the hard one, which needs no privilege; a failure is ignored and the
  // run goes on with the old limit. Child processes inherit the limit, so Run does this before it
  // starts the farm and the readers.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// A fresh folder that is the working directory while the run lasts (the plug-in keeps its files there, the
// farm and FFmpeg their logs). Removed after a run that succeeded; kept, and named, after one that failed.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    // mkdtemp fills in the X's in the string itself. If it fails, path_ stays empty, which tells
    // both Run and the destructor that there is no folder and no directory to go back to.
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~WorkFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    // Leaves the folder before removing it. The error_code overloads keep the destructor from
    // throwing.
    fs::current_path(previous_, ignored);
    if (keep_) {
      std::fprintf(stderr, "corvane-bench: the logs are in %s\n", path_.c_str());
    } else {
      fs::remove_all(path_, ignored);
    }
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  const fs::path& path() const { return path_; }
  void Keep() { keep_ = true; }

 private:
  fs::path path_;
  fs::path previous_;
  bool keep_ = false;
};

int Run(const std::vector<std::string>& words) {
  if (!words.empty() && (words[0] == "--help" || words[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }
  std::string error;
  const auto arguments = Parse(words, &error);
  if (!arguments) return Fail(kExitBadArgument, error + " (--help lists the options)");
  if (arguments->readers == "ffmpeg" && arguments->ffmpeg.empty()) return Fail(kExitBadArgument, "no ffmpeg on PATH");

  IgnoreThisThread();  // it sleeps while it measures: not a pass of the plug-in's loop
  // A write to a child that no longer reads then fails with an error instead of ending the
  // benchmark.
  signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  // Declared before the farm and the readers, so it is destroyed after them and its files are not
  // removed while those objects still exist.
  WorkFolder folder;
  if (folder.path().empty()) return Fail(kExitFailure, "cannot make a working folder");
  const std::string farm_log = (folder.path() / "farm.err").string();
  auto farm = CameraFarm::Start(arguments->camera_program, arguments->clip, arguments->cameras, farm_log, &error);
  if (!farm) {
    folder.Keep();
    return Fail(kExitFailure, error);
  }

  std::unique_ptr<StreamSet> readers;
  if (arguments->readers == "plugin") {
    readers = std::make_unique<PluginStreams>(arguments->plugin);
  } else if (arguments->readers == "ffmpeg") {
    readers = std::make_unique<FfmpegStreams>(arguments->ffmpeg, folder.path().string());
  } else {
    readers = std::make_unique<BareReader>();
  }
  const auto result = MeasureRun(*readers, *farm, arguments->settings, &error);
  // Called whether or not the measurement succeeded, and while the farm still exists. The result
  // is already taken, so nothing below needs the readers.
  readers->End();
  if (!result) {
    folder.Keep();
    return Fail(kExitFailure, error);
  }
  std::fputs(Describe(*result).c_str(), stdout);
  return kExitDone;
}

}  // namespace
}  // namespace corvane::bench

int main(int argc, char** argv) { return corvane::bench::Run(std::vector<std::string>(argv + 1, argv + argc)); }
