// corvane-host: a small stand-in for the recording server. See kUsage for what it does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/camera_watch.h"
#include "host/cipher_key.h"
#include "host/command_line.h"
#include "host/host_core.h"
#include "host/host_events.h"
#include "host/printing.h"
#include "host/recorder.h"

namespace corvane::host {
namespace {

// The process's exit status. 2 stands for arguments that do not parse and for document files that
// cannot be read, both found before the plug-in loads. 3 stands for a recording run in which a
// camera failed or no video frame was written. 1 covers the other failures, such as a library, key
// or recording folder that cannot be used.
enum ExitCode { kExitDone = 0, kExitFailure = 1, kExitBadArgument = 2, kExitCameraFailure = 3 };

using SteadyClock = std::chrono::steady_clock;
// How often a recording run looks at its cameras, and prints its frame counts.
constexpr auto kWatchInterval = std::chrono::milliseconds(200);
constexpr auto kProgressInterval = std::chrono::seconds(1);

// Hands the code back, so that a caller can print its message and leave in one statement.
int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "corvane-host: %s\n", message.c_str());
  return code;
}

// Lines come from the plug-in's threads; one at a time, and never broken by text from a camera.
class Printer {
 public:
  void Line(const char* prefix, std::string_view text) { Put(stdout, prefix, text); }
  void Error(std::string_view text) { Put(stderr, "corvane-host: ", text); }

 private:
  // Builds the whole line first and takes the lock only to write it, with one mutex for stdout and
  // stderr. Tab, line feed and carriage return become a space, other control bytes a question
  // mark: an escape byte in a camera's text cannot steer the terminal. Bytes from 0x80 up pass
  // unchanged, so UTF-8 text survives.
  void Put(FILE* stream, const char* prefix, std::string_view text) {
    std::string line(prefix);
    line.reserve(line.size() + text.size() + 1);
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      line += byte == '\n' || byte == '\r' || byte == '\t' ? ' ' : byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    line += '\n';
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream);
    // Flushed line by line, so that output sent to a pipe or a file is there at once and keeps up
    // with the run.
    std::fflush(stream);
  }

  std::mutex mutex_;
};

// The library beside this program (a build folder), else where an install put it.
std::string DefaultLibraryPath() {
  std::vector<char> path(4096);
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "libcorvane.so";
  const std::string executable(path.data(), static_cast<std::size_t>(length));
  const std::string folder = executable.substr(0, executable.rfind('/') + 1);
  std::string beside = folder + "libcorvane.so";
  if (access(beside.c_str(), F_OK) == 0) return beside;
  const std::string installed = folder + CORVANE_INSTALLED_LIBRARY_FOLDER + "/libcorvane.so";
  // When neither file exists the path beside the program is returned all the same, and the load
  // error then names that path.
  return access(installed.c_str(), F_OK) == 0 ? installed : beside;
}

// Replaces *content with the whole file. On failure it returns false and sets *error; *content may
// then hold the part read so far and must not be used.
bool ReadFile(const std::string& path, std::string* content, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  const char* failure = nullptr;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    failure = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    failure = "not a regular file";
  }
  content->clear();
  char chunk[65536];
  while (failure == nullptr) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0) break;
    // An interrupted read leaves failure null, so the loop simply reads again; another error ends
    // it.
    if (n < 0 && errno != EINTR) failure = std::strerror(errno);
    if (n > 0) content->append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  if (failure != nullptr) *error = "cannot read " + path + ": " + failure;
  return failure == nullptr;
}

struct Document {
  std::string path;
  std::string text;
  std::uint32_t address;  // for commands
};

// Everything is read before the plug-in loads, so that a missing file is a bad argument.
bool ReadDocuments(const CommandLine& line, std::vector<Document>* configs, std::vector<Document>* commands,
                   std::string* error) {
  for (const std::string& path : line.configs) {
    // The entry goes in first and the file is read straight into it. After a failure the list
    // still holds that entry with incomplete text, so the caller must drop the lists, as Run does
    // by ending.
    configs->push_back({path, {}, 0});
    if (!ReadFile(path, &configs->back().text, error)) return false;
  }
  for (const CommandFile& command : line.commands) {
    commands->push_back({command.path, {}, command.address});
    if (!ReadFile(command.path, &commands->back().text, error)) return false;
  }
  return true;
}

// "recording: device1-input0-stream0.h264 250 frames, ..."; empty when nothing arrived yet.
std::string Progress(const Recorder& recorder) {
  std::string text;
  for (const RecordedStream& stream : recorder.Streams()) {
    // The recorder leaves the format name empty for a stream it does not write; such a stream has
    // no file to report on.
    if (stream.format.empty()) continue;
    text += (text.empty() ? "" : ", ") + stream.file + " " + std::to_string(stream.frames) + " frames";
    if (stream.frames == 0 && stream.before_key_frame != 0) text += " (waiting for a key frame)";
  }
  return text;
}

// Waits for the run time, or without one until SIGINT or SIGTERM; both are blocked in every thread. A
// recording also ends when the watch has seen a camera fail, and prints its frame counts as they change.
void WaitForRunEnd(const sigset_t& stop_signals, const std::optional<std::uint32_t>& seconds, const Recorder* recorder,
                   const CameraWatch& watch, Printer& printer) {
  // With neither a time limit nor a recording there is nothing to look at in between, so the
  // thread sleeps until a signal comes.
  if (!seconds && recorder == nullptr) {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    return;
  }
  const auto start = SteadyClock::now();
  const auto deadline = seconds ? start + std::chrono::seconds(*seconds) : SteadyClock::time_point::max();
  auto next_progress = start + kProgressInterval;
  std::string shown;
  for (;;) {
    const auto now = SteadyClock::now();
    // Checked before the pause is worked out, which keeps the pause above zero.
    if (now >= deadline) return;
    if (recorder != nullptr) {
      if (watch.Failure()) return;
      if (now >= next_progress) {
        next_progress = now + kProgressInterval;
        // Printed only when the text differs from the last one shown, so a stream that stands
        // still does not repeat its line every second. Before the first frame both texts are empty
        // and nothing is printed.
        if (std::string progress = Progress(*recorder); progress != shown) {
          printer.Line("recording: ", progress);
          shown = std::move(progress);
        }
      }
    }
    auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now);
    // A recording wakes at least every 200 ms to look at the watch. With 50 ms left to the
    // deadline the pause is 50 ms; with no deadline it is the full 200 ms. Without a recorder the
    // pause runs straight to the deadline.
    if (recorder != nullptr) wait = std::min<std::chrono::nanoseconds>(wait, kWatchInterval);
    const timespec pause{static_cast<time_t>(wait.count() / 1'000'000'000),
                         static_cast<long>(wait.count() % 1'000'000'000)};
    // A result of zero or more is the signal taken, which ends the run early. EAGAIN means the
    // pause ran out and EINTR that it was cut short; both go round the loop again.
    if (sigtimedwait(&stop_signals, nullptr, &pause) >= 0) return;
    if (errno != EINTR && errno != EAGAIN) return;
  }
}

// The sinks keep references to the printer and the watch, so both must outlive the host. Run
// declares them before it for that reason.
void InstallPrinters(PluginHost& host, Printer& printer, CameraWatch& watch) {
  host.SetSink(kHostRecordLog, [&printer, &watch](const HostRecord& record, std::string_view text) {
    // Log queries share the log record kind but carry no line for the console, so neither the
    // printer nor the watch gets them.
    if (record.format == kFormatLogQuery) return;
    const std::string prefix = "log[" + std::to_string(record.value) + "] ";
    printer.Line(prefix.c_str(), text);
    watch.OnLog(text);
  });
  host.SetSink(kHostRecordDocument, [&printer, &watch](const HostRecord&, std::string_view xml) {
    // The text printed has its passwords masked, while CamerasOf below reads the document as it
    // came. Only the cameras that the watch hands back get a line of their own.
    printer.Line("document ", WithoutPasswords(xml));
    for (const CameraIdentity& camera : watch.OnDescription(CamerasOf(xml))) printer.Line("camera ", Describe(camera));
  });
  host.SetSink(kHostRecordEvent, [&printer, &watch](const HostRecord&, std::string_view xml) {
    const std::vector<HostEvent> events = EventsOf(xml);
    // A document that yields no events is still shown, as raw text, so that an unknown form does
    // not vanish.
    if (events.empty()) printer.Line("event ", xml);
    for (const HostEvent& event : events) {
      printer.Line("event ", Describe(event));
      watch.OnEvent(event);
    }
  });
}

// Like the printers, these sinks hold references: the recorder and the watch must outlive the
// host.
void InstallRecorder(PluginHost& host, Recorder& recorder, CameraWatch& watch) {
  const auto take = [&recorder, &watch](const HostRecord& record, std::string_view frame) {
    // The second byte of the source word is the device number: 0x00000102 gives device 1. The
    // watch hears of video before the recorder judges the frame, so it also counts frames that are
    // not written. Audio does not count as a sign of video.
    if (record.kind == kHostRecordVideo) watch.OnVideo(static_cast<int>((record.source >> 8) & 0xFF));
    recorder.Take(record, frame);
  };
  host.SetSink(kHostRecordVideo, take);
  host.SetSink(kHostRecordAudio, take);
}

// Called after Shutdown, so that buffers released while the plug-in closes down are in the counts.
void PrintSummary(const PluginHost& host, Printer& printer) {
  const BufferCounts buffers = host.Buffers();
  char line[256];
  std::snprintf(line, sizeof line,
                "%" PRIu64 " handed over, %" PRIu64 " released, %" PRIu64 " unexpected releases, %" PRIu64 " abandoned",
                buffers.handed_over, buffers.released, buffers.unexpected, buffers.abandoned);
  printer.Line("buffers: ", line);
  for (const auto& [address, stream] : host.Frames()) {
    std::snprintf(line, sizeof line, "0x%08" PRIx32 ": %" PRIu64 " video, %" PRIu64 " audio, %" PRIu64 " bytes",
                  address, stream.video, stream.audio, stream.bytes);
    printer.Line("frames ", line);
  }
}

// Closes the files and gives the run's verdict: a camera that failed, no video at all, or a file problem.
int FinishRecording(Recorder& recorder, const CameraWatch& watch, std::uint32_t seconds, Printer& printer) {
  // Closing comes first: a close that fails marks its stream as failed, and both the summary lines
  // and HadProblems below must see that.
  recorder.Close();
  for (const RecordedStream& stream : recorder.Streams()) {
    printer.Line("recorded ", recorder.folder() + "/" + Summary(stream));
  }
  // These lines may quote what a camera sent: the printer keeps them to one line each.
  if (const std::optional<std::string> failure = watch.Failure()) {
    printer.Error(*failure);
    return kExitCameraFailure;
  }
  if (recorder.VideoFrames() == 0) {
    printer.Error(watch.WhyNoVideo(seconds));
    return kExitCameraFailure;
  }
  if (recorder.HadProblems()) return Fail(kExitFailure, "the recording is incomplete (see above)");
  return kExitDone;
}

int Run(const std::vector<std::string>& arguments) {
  // Blocked before any thread starts, so that every thread inherits the mask and only sigwait takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // A signal that comes during start-up is not lost. It stays pending and ends the wait as soon as
  // WaitForRunEnd asks for it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::string error;
  const std::optional<CommandLine> line = ParseCommandLine(arguments, &error);
  if (!line) return Fail(kExitBadArgument, error);
  if (line->help) {
    std::fputs(kUsage, stdout);
    return kExitDone;
  }

  std::vector<Document> configs, commands;
  if (!ReadDocuments(*line, &configs, &commands, &error)) return Fail(kExitBadArgument, error);

  std::unique_ptr<PluginLibrary> library =
      PluginLibrary::Open(line->library.empty() ? DefaultLibraryPath() : line->library, &error);
  if (!library) return Fail(kExitFailure, error);
  std::optional<CipherKey> key = CipherKey::LoadOrCreate(line->key, &error);
  if (!key) return Fail(kExitFailure, error);

  Printer printer;
  // Made before the plug-in loads, so that a folder it cannot use is found first; it outlives the host.
  std::unique_ptr<Recorder> recorder;
  if (!line->record.empty()) {
    recorder = Recorder::Open(
        line->record, [&printer](const std::string& problem) { printer.Error(problem); }, &error);
    if (!recorder) return Fail(kExitFailure, error);
  }
  CameraWatch watch;
  // The host takes over the library. It is declared after the printer, recorder, watch and key,
  // and so is destroyed before them, while the references in its sinks still hold.
  PluginHost host(std::move(library), PluginHost::Options{});
  InstallPrinters(host, printer, watch);
  if (recorder) InstallRecorder(host, *recorder, watch);
  // Answers the plug-in's encrypt and decrypt requests with the loaded key. Only the operation and
  // the reply code are printed, never the data.
  host.SetCipher([&key, &printer](HostRecord& request) {
    const std::int32_t reply = key->Answer(request);
    const std::string text =
        std::string(request.format == kFormatDecrypt ? "decrypt" : "encrypt") + ": reply " + std::to_string(reply);
    printer.Line("cipher ", text);
    return reply;
  });

  // All sinks and the cipher are set by now, so what the plug-in sends from its first call on
  // finds its handler.
  const std::optional<PluginInfoRecord> info = host.Load(&error);
  if (!info) return Fail(kExitFailure, error);
  char text[160];
  std::snprintf(text, sizeof text,
                "id 0x%" PRIx64 ", version words 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64 " 0x%" PRIx64, info->plugin_id,
                info->version_word1, info->version_word2, info->version_word3, info->version_word4);
  printer.Line("plug-in ", text);

  host.Open();
  host.StartReading();
  // Reading has started before the first configuration goes in. A refused document is printed and
  // the run goes on with the next one; configurations go before commands.
  for (const Document& config : configs) {
    printer.Line("configuration ", config.path + (host.SendConfiguration(config.text) ? ": accepted" : ": refused"));
  }
  for (const Document& command : commands) {
    const bool accepted = host.SendCommand(command.text, command.address);
    printer.Line("command ", command.path + (accepted ? ": accepted" : ": refused"));
  }

  const auto start = SteadyClock::now();
  WaitForRunEnd(stop_signals, line->seconds, recorder.get(), watch, printer);
  // Taken before Shutdown, so the time spent closing down is not counted. The cast drops the
  // fraction: 9.8 seconds become 9.
  const auto ran = std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - start);
  host.Shutdown();
  PrintSummary(host, printer);
  // Checked ahead of the recording's verdict. On this way out FinishRecording does not run, and
  // the recorder's destructor closes the files.
  if (const std::uint64_t unexpected = host.Buffers().unexpected; unexpected != 0) {
    return Fail(kExitFailure, "the plug-in released " + std::to_string(unexpected) + " buffers it did not hold");
  }
  // Without a recording the cameras' state has no say in the exit status.
  if (!recorder) return kExitDone;
  return FinishRecording(*recorder, watch, static_cast<std::uint32_t>(ran.count()), printer);
}

}  // namespace
}  // namespace corvane::host

int main(int argc, char** argv) { return corvane::host::Run(std::vector<std::string>(argv + 1, argv + argc)); }
