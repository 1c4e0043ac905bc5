// A camera's CGI interface on 127.0.0.1, as small as the camera tests need.
//
// It runs on a thread of its own: it accepts connections, reads each request head (up to the blank line) and
// answers from a table of canned answers, matched by the start of the request target (path and query), the
// first match winning; an unmatched request gets 404. Then it closes the connection. A camera told to be
// silent accepts and reads but never answers. It keeps real time even while a test holds the plug-in's
// clock still.
#ifndef CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_
#define CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::test {

class LoopbackCamera {
 public:
  struct Answer {
    std::string target_prefix;  // e.g. "/cgi-bin/admin/getparam.cgi"
    int status = 200;
    std::string body;
  };

  // A getparam body: one name='value' line for each pair.
  static std::string ParamBody(std::initializer_list<std::pair<std::string_view, std::string_view>> params);

  explicit LoopbackCamera(std::vector<Answer> answers = {});
  ~LoopbackCamera();
  LoopbackCamera(const LoopbackCamera&) = delete;
  LoopbackCamera& operator=(const LoopbackCamera&) = delete;

  std::uint16_t port() const { return port_; }
  void SetAnswers(std::vector<Answer> answers);
  void SetSilent(bool silent);

  // Request heads received so far, and their request targets ("/cgi-bin/...?..."), oldest first.
  std::vector<std::string> heads() const;
  std::vector<std::string> targets() const;
  std::size_t requests() const;

 private:
  struct Client;
  void Serve();
  std::string AnswerFor(std::string_view target);

  int listener_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Answer> answers_;
  bool silent_ = false;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_
