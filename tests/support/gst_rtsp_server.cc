/*
 * Runs a Python script as an RTSP server in a child process and learns its port from the first
 * line the script prints. The constructor does the whole start: it checks the prerequisites,
 * settles the log file, builds the arguments, spawns and waits for that line. A failed step leaves
 * port_ at 0, which makes ok() false, and puts the reason in failure_, which Log shows ahead of
 * the log file. The child's standard error is that log file.
 */
#include "support/gst_rtsp_server.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace corvane::test {
namespace {

// Covers everything until the port is printed, including the interpreter's own start and its
// imports.
constexpr std::chrono::seconds kStartLimit{20};

// Built from the source path known at compile time, so the source tree must still be there when
// the tests run.
std::filesystem::path ScriptPath() { return std::filesystem::path(__FILE__).parent_path() / "gst_rtsp_server.py"; }

bool HasGstRtspServer(const std::filesystem::path& python) {
  // Any import or version that fails raises an exception and so a non-zero exit; running out of
  // time also counts as lacking the bindings.
  return RunCommand({python.string(), "-c",
                     "import gi; gi.require_version('GstRtspServer', '1.0'); gi.require_version('GstBase', '1.0'); "
                     "gi.require_version('GstRtp', '1.0'); "
                     "from gi.repository import GstRtspServer, GstBase, GstRtp, Gst; Gst.init(None); "
                     "import gi.overrides.Gst"},
                    "", std::chrono::seconds(20))
      .ok();
}

// The interpreter that runs the script: CORVANE_TEST_PYTHON, else the first python3 on PATH that has the
// GStreamer bindings (a python3 of its own, such as a virtual environment's, may come first and lack them).
const std::filesystem::path& Python() {
  // Searched once per process, because each candidate costs an interpreter start. An empty result
  // is kept as well, so later changes to the environment have no effect.
  static const std::filesystem::path python = [] {
    // A named interpreter is used without the probe, so one that lacks the bindings shows up as a
    // failed start and not in Unavailable(). An empty variable counts as unset.
    if (const char* named = std::getenv("CORVANE_TEST_PYTHON"); named && *named) return std::filesystem::path(named);
    return FindOnPath("python3", HasGstRtspServer);
  }();
  return python;
}

std::filesystem::path MakeTemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-gst-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern then holds the real folder.
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

}  // namespace

std::string GstRtspServer::Unavailable() {
  if (!std::filesystem::exists(ScriptPath())) return "no " + ScriptPath().string();
  if (Python().empty()) {
    return "no python3 on PATH with GStreamer's RTSP server bindings (Debian: python3-gi python3-gst-1.0 "
           "gir1.2-gst-rtsp-server-1.0 gir1.2-gst-plugins-base-1.0 gstreamer1.0-plugins-base "
           "gstreamer1.0-plugins-good gstreamer1.0-plugins-bad glib-networking)";
  }
  return "";
}

GstRtspServer::GstRtspServer(Options options) : options_(std::move(options)) {
  if (std::string why = Unavailable(); !why.empty()) {
    failure_ = why;
    return;
  }
  if (options_.log_file.empty()) {
    const std::filesystem::path folder = MakeTemporaryFolder();
    if (folder.empty()) {
      failure_ = "cannot make a temporary folder";
      return;
    }
    // Set only for a folder made here, so the destructor leaves a caller's log file alone.
    own_folder_ = folder;
    options_.log_file = folder / "gst_rtsp_server.log";
  }
  std::vector<std::string> argv = {Python().string(),
                                   ScriptPath().string(),
                                   "--port",
                                   std::to_string(options_.port),
                                   "--verbose",
                                   "--timeout",
                                   std::to_string(options_.timeout_seconds),
                                   "--fps",
                                   std::to_string(options_.frame_rate),
                                   "--session-timeout",
                                   std::to_string(options_.session_timeout_seconds),
                                   "--auth",
                                   options_.auth,
                                   "--user",
                                   options_.user,
                                   "--password",
                                   options_.password,
                                   "--protocols",
                                   options_.protocols};
  for (const std::string& mount : options_.mounts) {
    argv.push_back("--mount");
    argv.push_back(mount);
  }
  // A key without a certificate is ignored, and the server then runs without TLS.
  if (!options_.tls_certificate.empty()) {
    argv.insert(argv.end(), {"--tls-cert", options_.tls_certificate.string()});
    if (!options_.tls_key.empty()) argv.insert(argv.end(), {"--tls-key", options_.tls_key.string()});
  }
  process_ = std::make_unique<ChildProcess>(argv, options_.log_file);
  std::string line;
  if (!process_->started()) {
    failure_ = "cannot start " + argv[0];
  } else if (!process_->ReadLine(line, kStartLimit)) {
    // Either the script ended without printing a line or the limit passed; the log file may tell
    // which.
    failure_ = "the server printed no port";
  } else {
    int port = 0;
    // Parsing stops at the first character that is not a digit, and port stays 0 when there is no
    // number: "8554 x" gives 8554, "error" gives 0 and fails, and "70000" fails the range check.
    std::from_chars(line.data(), line.data() + line.size(), port);
    if (port > 0 && port < 65536)
      port_ = static_cast<std::uint16_t>(port);
    else
      failure_ = "the server printed \"" + line + "\" instead of its port";
  }
}

GstRtspServer::~GstRtspServer() {
  // The child is ended before its log folder is removed. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  process_.reset();
  std::error_code ignored;
  if (!own_folder_.empty()) std::filesystem::remove_all(own_folder_, ignored);
}

std::string GstRtspServer::Url(std::string_view path) const {
  return "rtsp://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string GstRtspServer::Log() const {
  std::ostringstream text;
  if (!failure_.empty()) text << failure_ << "\n";
  std::ifstream file(options_.log_file);
  // Read afresh on each call, so it works while the server runs. An empty or unopened file adds
  // nothing, and the failure text written before it is still returned.
  text << file.rdbuf();
  return text.str();
}

bool MakeSelfSignedCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                               std::string& error) {
  // The address is given as a subjectAltName too, since TLS clients commonly check that and not
  // the common name. -nodes leaves the key without a passphrase.
  const CommandResult made =
      RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key.string(), "-out", certificate.string()});
  if (!made.ok()) error = "openssl req failed: " + made.err;
  return made.ok();
}

}  // namespace corvane::test
