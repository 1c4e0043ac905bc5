/*
 * Drives the plug-in inside this process. Prepare loads the library and starts the reading, Begin
 * sends one configuration with a device for each camera, and Received turns the host's frame
 * counts back into a list in the farm's order. Log lines come in through a sink on another thread,
 * so OnLog and Notes share the log members under logs_mutex_. Begin uses the host without checking
 * for it and needs a Prepare that succeeded.
 */
#include "bench/plugin_streams.h"

#include <thread>

namespace corvane::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kPluginId = 0x190000;
constexpr char kKeyFile[] = "bench-host.key";
// The loop reports its timing once a minute from its start: two reports are due by then.
constexpr std::size_t kLoopReports = 2;
constexpr auto kLoopReportsDue = 125s;
constexpr std::size_t kErrorsKept = 5;

// The levels the plug-in logs at (info 0, status 25, warning 50, error 75, severe 100), as indices.
std::size_t LevelIndex(std::uint64_t level) { return std::min<std::uint64_t>(level / 25, 4); }

std::string XmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Devices are numbered from 1 in the farm's order, so the camera at index 0 is device 1. Received
// relies on this when it subtracts 1 again.
std::string ConfigurationOf(const CameraFarm& farm) {
  std::string devices;
  for (std::size_t i = 0; i < farm.cameras().size(); ++i) {
    devices += "<Device Number=\"" + std::to_string(i + 1) + "\" ipAddress=\"127.0.0.1#transport=tcp\" Port=\"" +
               std::to_string(farm.cameras()[i].http_port) + "\" username=\"" + CameraFarm::kUser + "\" password=\"" +
               XmlEscape(farm.password()) + "\"/>";
  }
  return "<Tolm Delta=\"1\"><Devices ID=\"" + std::to_string(kPluginId) + "\">" + devices + "</Devices></Tolm>";
}

}  // namespace

bool PluginStreams::Prepare(CameraFarm& farm, std::string* error) {
  cameras_ = farm.cameras().size();
  if (cameras_ >= kDevices) {
    *error = "the plug-in takes at most " + std::to_string(kDevices - 1) + " cameras";
    return false;
  }
  key_ = host::CipherKey::LoadOrCreate(kKeyFile, error);
  if (!key_) return false;
  auto library = host::PluginLibrary::Open(library_path_, error);
  if (!library) return false;
  host_ = std::make_unique<host::PluginHost>(std::move(library), host::PluginHost::Options{});
  // The callbacks use this object's members: key_ is loaded before this point, and both callbacks
  // are in place before the library is loaded and reading starts.
  host_->SetCipher([this](HostRecord& request) { return key_->Answer(request); });
  host_->SetSink(kHostRecordLog, [this](const HostRecord& record, std::string_view text) { OnLog(record, text); });
  if (!host_->Load(error)) return false;
  host_->Open();
  host_->StartReading();
  opened_ = std::chrono::steady_clock::now();
  return true;
}

bool PluginStreams::Begin(CameraFarm& farm, std::string* error) {
  if (!host_->SendConfiguration(ConfigurationOf(farm))) {
    *error = "the plug-in refused the configuration";
    return false;
  }
  return true;
}

std::vector<std::uint64_t> PluginStreams::Received() {
  std::vector<std::uint64_t> received(cameras_);
  if (!host_) return received;
  for (const auto& [address, frames] : host_->Frames()) {
    // The device number is the second lowest byte: address 0x0302 gives 3, which is counted at
    // index 2. Several addresses of one device add up, and numbers outside the configured range
    // are passed over.
    const std::size_t device = (address >> 8) & 0xFF;
    if (device >= 1 && device <= cameras_) received[device - 1] += frames.video;
  }
  return received;
}

void PluginStreams::OnLog(const HostRecord& record, std::string_view text) {
  if (record.format == kFormatLogQuery) return;
  std::lock_guard lock(logs_mutex_);
  // 75 gives index 3; 100 and anything above it give 4, which keeps the index within the five
  // counters.
  const std::size_t level = LevelIndex(record.value);
  ++log_lines_[level];
  if (text.find("The processing loop") != std::string_view::npos) loop_reports_.emplace_back(text);
  if (level >= 3 && first_errors_.size() < kErrorsKept) first_errors_.emplace_back(text);
}

std::vector<std::string> PluginStreams::Notes() {
  const auto due = opened_ + kLoopReportsDue;
  // The limit counts from the opening, not from this call: a call 40 s after it waits up to 85 s
  // more, one after 125 s not at all. The lock is held only for the check, so that OnLog can add
  // reports during the sleep.
  while (std::chrono::steady_clock::now() < due) {
    {
      std::lock_guard lock(logs_mutex_);
      if (loop_reports_.size() >= kLoopReports) break;
    }
    std::this_thread::sleep_for(100ms);
  }
  std::lock_guard lock(logs_mutex_);
  std::vector<std::string> notes;
  for (const std::string& report : loop_reports_) notes.push_back("plugin_loop_report " + report);
  static const char* const kLevels[] = {"info", "status", "warning", "error", "severe"};
  for (std::size_t i = 0; i < log_lines_.size(); ++i) {
    notes.push_back(std::string("plugin_log_lines_") + kLevels[i] + " " + std::to_string(log_lines_[i]));
  }
  for (const std::string& line : first_errors_) notes.push_back("plugin_error " + line);
  return notes;
}

// Ends the host while the members its callbacks use still exist. Left to the member destructors,
// logs_mutex_ and the log lists would go before host_, as they are declared after it. A second
// call does nothing.
void PluginStreams::End() {
  if (host_) host_->Shutdown();
  host_.reset();
}

}  // namespace corvane::bench
