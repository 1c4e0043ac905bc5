#include "end_to_end/camera/camera_system.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "framework/util/base64.h"

namespace corvane::test {
namespace {

using Clock = std::chrono::steady_clock;
using camera_sim::ReceivedRequest;
using camera_sim::SimulatedCamera;

std::chrono::milliseconds Left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

std::filesystem::path BuildDir() {
  const char* dir = std::getenv("CORVANE_BUILD_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

WorkDir::WorkDir() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-camera-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

WorkDir::~WorkDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string WorkDir::Read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// --- Cameras ---

std::unique_ptr<SimulatedCamera> StartCamera(const std::string& model, const std::string& password, std::uint16_t port,
                                             const std::string& video_clip) {
  std::string error;
  auto camera = SimulatedCamera::Start(
      {.model = model, .http_port = port, .accounts = {{"root", password}}, .video_clip = video_clip}, &error);
  EXPECT_TRUE(camera) << error;
  return camera;
}

std::string RequestLine(const ReceivedRequest& request) { return request.method + " " + request.target; }

std::optional<std::string> Header(const ReceivedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (key == name) return value;
  return std::nullopt;
}

std::vector<std::string> RequestLines(const SimulatedCamera& camera, std::size_t from) {
  std::vector<std::string> lines;
  const std::vector<ReceivedRequest> requests = camera.Requests();
  for (std::size_t i = from; i < requests.size(); ++i) lines.push_back(RequestLine(requests[i]));
  return lines;
}

std::string Listing(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text.empty() ? " (none)" : text;
}

std::optional<ReceivedRequest> AwaitRequest(const SimulatedCamera& camera, std::size_t from, std::string_view prefix,
                                            std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const std::vector<ReceivedRequest> requests = camera.Requests();
    for (std::size_t i = from; i < requests.size(); ++i)
      if (RequestLine(requests[i]).starts_with(prefix)) return requests[i];
    if (!camera.WaitForRequests(requests.size() + 1, Left(deadline))) return std::nullopt;
  }
}

std::vector<std::string> AwaitLines(const SimulatedCamera& camera, std::size_t from, std::size_t count,
                                    const std::function<bool(const std::string& line)>& select,
                                    std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t seen = camera.RequestCount();
    std::vector<std::string> kept;
    for (std::string& line : RequestLines(camera, from))
      if (select(line)) kept.push_back(std::move(line));
    if (kept.size() >= count) return kept;
    if (!camera.WaitForRequests(seen + 1, Left(deadline))) return kept;
  }
}

// --- Host documents ---

std::string XmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string DeviceAttributes(int number, std::uint16_t port, const std::string& user, const std::string& password) {
  return "Number=\"" + std::to_string(number) + "\" ipAddress=\"127.0.0.1\" Port=\"" + std::to_string(port) +
         "\" username=\"" + XmlEscape(user) + "\" password=\"" + XmlEscape(password) + "\"";
}

std::string ConfigDocument(const std::string& device_elements) {
  return "<Tolm Delta=\"1\"><Devices ID=\"" + std::to_string(kPluginId) + "\">" + device_elements + "</Devices></Tolm>";
}

std::string CommandDocument(const std::string& device_elements) {
  return "<Tolm><Devices ID=\"" + std::to_string(kPluginId) + "\">" + device_elements + "</Devices></Tolm>";
}

std::string GlobalsDocument(int seconds_per_connect) {
  return "<Tolm Delta=\"0\"><Servers><Server><Globals SecondsPerConnect=\"" + std::to_string(seconds_per_connect) +
         "\"/></Server></Servers></Tolm>";
}

// --- The plug-in ---

RunningPlugin::RunningPlugin() {
  if (BuildDir().empty()) {
    failure_ = "CORVANE_BUILD_DIR names the build folder";
    return;
  }
  std::string error;
  key_ = host::CipherKey::LoadOrCreate("corvane-host.key", &error);
  if (!key_) {
    failure_ = error;
    return;
  }
  std::unique_ptr<host::PluginLibrary> library =
      host::PluginLibrary::Open((BuildDir() / "libcorvane.so").string(), &error);
  if (!library) {
    failure_ = error;
    return;
  }
  host_ = std::make_unique<host::PluginHost>(std::move(library), host::PluginHost::Options{.keep_records = true});
  host_->SetCipher([this](HostRecord& request) { return key_->Answer(request); });
  if (!host_->Load(&error)) {
    failure_ = error;
    return;
  }
  host_->Open();
  host_->StartReading();
  started_ = Configure(GlobalsDocument(kSecondsPerConnect));
  if (!started_) failure_ = "the plug-in did not take the Globals document";
}

RunningPlugin::~RunningPlugin() { Stop(); }

void RunningPlugin::Stop() {
  if (host_) host_->Shutdown();
}

bool RunningPlugin::HandOver(const std::function<bool()>& post) {
  if (!host_) return false;
  const std::uint64_t released = host_->Buffers().released;
  if (!post()) return false;
  return host_->WaitUntil([&] { return host_->Buffers().released > released; }, kPatience);
}

bool RunningPlugin::Configure(const std::string& xml) {
  return HandOver([&] { return host_->SendConfiguration(xml); });
}

bool RunningPlugin::Command(const std::string& xml) {
  return HandOver([&] { return host_->SendCommand(xml, 0); });
}

std::vector<std::string> RunningPlugin::Logs() const {
  std::vector<std::string> lines;
  if (!host_) return lines;
  for (host::ReceivedRecord& log : host_->Records(kHostRecordLog))
    if (log.record.format == kFormatLogText) lines.push_back(std::move(log.data));
  return lines;
}

bool RunningPlugin::WaitForLog(const std::string& line, std::chrono::milliseconds limit) const {
  return host_ && host_->WaitUntil(
                      [&] {
                        const std::vector<std::string> logs = Logs();
                        return std::find(logs.begin(), logs.end(), line) != logs.end();
                      },
                      limit);
}

std::vector<std::string> RunningPlugin::LogsContaining(std::string_view part, std::size_t from) const {
  std::vector<std::string> found;
  const std::vector<std::string> logs = Logs();
  for (std::size_t i = from; i < logs.size(); ++i)
    if (logs[i].find(part) != std::string::npos) found.push_back(logs[i]);
  return found;
}

std::vector<std::string> RunningPlugin::Descriptions() const {
  std::vector<std::string> descriptions;
  if (!host_) return descriptions;
  for (std::string& document : host_->Documents(kHostRecordDocument))
    if (document.find("<Devices ") != std::string::npos) descriptions.push_back(std::move(document));
  return descriptions;
}

std::vector<std::string> RunningPlugin::Events() const {
  return host_ ? host_->Documents(kHostRecordEvent) : std::vector<std::string>{};
}

std::vector<int> RunningPlugin::Statuses(int device, std::size_t from_event) const {
  std::vector<int> statuses;
  const std::vector<std::string> events = Events();
  for (std::size_t i = from_event; i < events.size(); ++i) {
    TiXmlDocument document;
    document.Parse(events[i].c_str());
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* devices = root != nullptr ? root->FirstChildElement("Devices") : nullptr;
    for (const TiXmlElement* d = devices != nullptr ? devices->FirstChildElement("Device") : nullptr; d != nullptr;
         d = d->NextSiblingElement("Device")) {
      int number = 0;
      int status = 0;
      if (d->QueryIntAttribute("Number", &number) == TIXML_SUCCESS && number == device &&
          d->QueryIntAttribute("Status", &status) == TIXML_SUCCESS)
        statuses.push_back(status);
    }
  }
  return statuses;
}

bool RunningPlugin::WaitForStatus(int device, int status, std::size_t from_event,
                                  std::chrono::milliseconds limit) const {
  return host_ && host_->WaitUntil(
                      [&] {
                        const std::vector<int> statuses = Statuses(device, from_event);
                        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
                      },
                      limit);
}

// --- Secrets ---

std::vector<std::string> SecretForms(const std::string& user, const std::string& password) {
  return {password, XmlEscape(password), Base64EncodeString(password), Base64EncodeString(user + ":" + password)};
}

void ExpectNoSecret(std::string_view text, const std::vector<std::string>& forms, const std::string& where) {
  for (const std::string& form : forms)
    EXPECT_EQ(text.find(form), std::string_view::npos) << "the password, as \"" << form << "\", is in " << where;
}

}  // namespace corvane::test
