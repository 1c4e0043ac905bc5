// The whole camera path as a recording server meets it: the real libcorvane.so, loaded and driven by the
// small host's core (PluginHost) with its real password cipher, talking over loopback HTTP to simulated
// cameras (SimulatedCamera), whose request logs show exactly what the plug-in asked.
//
// A test holds a WorkDir (the plug-in keeps corvane.xml, and the host its key file, in the working
// directory), one or more cameras and a RunningPlugin. Every wait is bounded and ends as soon as what it
// waits for has happened; nothing here sleeps through a time-out.
#ifndef CORVANE_TESTS_END_TO_END_CAMERA_CAMERA_SYSTEM_H_
#define CORVANE_TESTS_END_TO_END_CAMERA_CAMERA_SYSTEM_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/simulated_camera.h"
#include "host/cipher_key.h"
#include "host/host_core.h"

namespace corvane::test {

inline constexpr std::uint64_t kPluginId = 0x190000;
// The retry time the tests give the plug-in through the host's Globals: a failed camera is asked again this
// many seconds later.
inline constexpr int kSecondsPerConnect = 2;
// Only a broken system makes a wait take this long.
inline constexpr std::chrono::milliseconds kPatience{15000};
// Long enough for a retry after kSecondsPerConnect, with room for a loaded machine.
inline constexpr std::chrono::milliseconds kRetryPatience{(kSecondsPerConnect + 6) * 1000};

// The build folder, from CORVANE_BUILD_DIR (set by CTest); empty when unset.
std::filesystem::path BuildDir();

// A fresh directory that is the working directory for its lifetime; removed, and the previous working
// directory restored, by the destructor.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string Read(const std::string& name) const;  // "" when the file is missing

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

// Polls `condition` every few milliseconds until it holds (true) or `limit` passes (false).
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// --- Cameras ---

// With a video clip (H.264 Annex-B) the camera streams it over its RTSP service.
std::unique_ptr<camera_sim::SimulatedCamera> StartCamera(const std::string& model, const std::string& password,
                                                         std::uint16_t port = 0, const std::string& video_clip = "");
// "GET /cgi-bin/...": the request line without its version.
std::string RequestLine(const camera_sim::ReceivedRequest& request);
std::optional<std::string> Header(const camera_sim::ReceivedRequest& request, std::string_view name);
// The camera's requests from position `from` on, as request lines; for failure messages too.
std::vector<std::string> RequestLines(const camera_sim::SimulatedCamera& camera, std::size_t from = 0);
std::string Listing(const std::vector<std::string>& lines);
// Waits for the first request at or after position `from` whose request line starts with `prefix`.
std::optional<camera_sim::ReceivedRequest> AwaitRequest(const camera_sim::SimulatedCamera& camera, std::size_t from,
                                                        std::string_view prefix, std::chrono::milliseconds limit);
// Waits until `select` keeps at least `count` of the requests from position `from` on, and returns those
// it keeps, in order (fewer when `limit` passed first).
std::vector<std::string> AwaitLines(const camera_sim::SimulatedCamera& camera, std::size_t from, std::size_t count,
                                    const std::function<bool(const std::string& line)>& select,
                                    std::chrono::milliseconds limit);

// --- Host documents ---

std::string XmlEscape(std::string_view text);
// The attributes of a Device element that point the device at a camera on 127.0.0.1.
std::string DeviceAttributes(int number, std::uint16_t port, const std::string& user, const std::string& password);
// <Tolm Delta="1"><Devices ID=...>elements</Devices></Tolm>
std::string ConfigDocument(const std::string& device_elements);
// A command document for the devices of this plug-in.
std::string CommandDocument(const std::string& device_elements);
std::string GlobalsDocument(int seconds_per_connect);

// --- The plug-in ---

// libcorvane.so loaded, opened and reading, with the host's cipher answering from the key file
// "corvane-host.key" in the working directory (the file corvane-host uses by default), and the retry time
// set to kSecondsPerConnect. Stop (or the destructor) closes and unloads it.
class RunningPlugin {
 public:
  RunningPlugin();
  ~RunningPlugin();
  RunningPlugin(const RunningPlugin&) = delete;
  RunningPlugin& operator=(const RunningPlugin&) = delete;

  bool started() const { return started_; }
  const std::string& failure() const { return failure_; }
  host::PluginHost& host() { return *host_; }
  const host::CipherKey& key() const { return *key_; }

  // Hands a document over and waits until the processing loop has taken it (released its buffer).
  bool Configure(const std::string& xml);
  bool Command(const std::string& xml);
  void Stop();

  std::vector<std::string> Logs() const;
  bool WaitForLog(const std::string& line, std::chrono::milliseconds limit) const;
  // Log lines of the plug-in from position `from` on that contain `part`.
  std::vector<std::string> LogsContaining(std::string_view part, std::size_t from = 0) const;
  // The device descriptions sent so far, oldest first.
  std::vector<std::string> Descriptions() const;
  std::vector<std::string> Events() const;
  // Waits for a status event of the device: <Device Number="n" Status="s" /> as the host received it.
  bool WaitForStatus(int device, int status, std::size_t from_event, std::chrono::milliseconds limit) const;
  std::vector<int> Statuses(int device, std::size_t from_event = 0) const;

 private:
  bool HandOver(const std::function<bool()>& post);

  bool started_ = false;
  std::string failure_;
  std::optional<host::CipherKey> key_;
  std::unique_ptr<host::PluginHost> host_;
};

// --- Secrets ---

// Every form in which a camera password could leak: as it is, escaped for XML, in Base64, and inside the
// Basic authorization value.
std::vector<std::string> SecretForms(const std::string& user, const std::string& password);
// Adds a failure for every form found in `text`, naming `where`.
void ExpectNoSecret(std::string_view text, const std::vector<std::string>& forms, const std::string& where);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_END_TO_END_CAMERA_CAMERA_SYSTEM_H_
