// GStreamer's RTSP server as a peer for tests: gst_rtsp_server.py (beside this file) run in a child process
// on 127.0.0.1, on a port it chooses.
//
// The script needs a Python 3 that has GObject introspection with GstRtspServer (Debian: python3-gi,
// python3-gst-1.0, gir1.2-gst-rtsp-server-1.0 and the GStreamer plug-ins). The first python3 on PATH that
// has them is used, or the one that CORVANE_TEST_PYTHON names. The server ends with the object, or by itself
// after its time-out if the test dies.
#ifndef CORVANE_TESTS_SUPPORT_GST_RTSP_SERVER_H_
#define CORVANE_TESTS_SUPPORT_GST_RTSP_SERVER_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"

namespace corvane::test {

class GstRtspServer {
 public:
  struct Options {
    // "/path=SOURCE", SOURCE being "launch:PIPELINE" or "case:file[+case:file...]" (see the script's --help).
    std::vector<std::string> mounts;
    // The port to listen on; 0 lets the system choose a free one.
    std::uint16_t port = 0;
    std::string auth = "none";  // "none", "basic" or "digest"
    std::string user = "user";
    std::string password = "password";
    std::string protocols = "tcp,udp";
    // PEM files: every connection to the server is then TLS.
    std::filesystem::path tls_certificate;
    std::filesystem::path tls_key;
    int timeout_seconds = 60;
    int frame_rate = 15;  // of the video clips
    // Seconds a session lives without a keep-alive; 0: the server's default (60).
    int session_timeout_seconds = 0;
    // Where the server's log goes (its standard error); made in a new temporary folder when empty.
    std::filesystem::path log_file;
  };

  // Why the server cannot run here, or empty when it can.
  static std::string Unavailable();

  // Starts the server and waits for the port it listens on; ok() tells whether it came up.
  explicit GstRtspServer(Options options);
  ~GstRtspServer();
  GstRtspServer(const GstRtspServer&) = delete;
  GstRtspServer& operator=(const GstRtspServer&) = delete;

  bool ok() const { return port_ != 0; }
  std::uint16_t port() const { return port_; }
  // "rtsp://127.0.0.1:<port>" followed by the path.
  std::string Url(std::string_view path) const;
  // What the server logged so far (requests, replies, GStreamer's warnings), or why it did not start.
  std::string Log() const;

 private:
  Options options_;
  std::unique_ptr<ChildProcess> process_;
  std::filesystem::path own_folder_;  // made for the log, removed with the server
  std::uint16_t port_ = 0;
  std::string failure_;
};

// Makes a self-signed certificate for 127.0.0.1 and its key (PEM) with openssl; false with the reason in
// error when it cannot.
bool MakeSelfSignedCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                               std::string& error);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_GST_RTSP_SERVER_H_
