// A camera's CGI interface on 127.0.0.1, as small as the camera tests need: a loopback HTTP server
// (support/loopback_http_server.h) that answers from a table of canned answers, matched by the start of the
// request target (path and query), the first match winning; an unmatched request gets 404. A camera told to
// be silent accepts and reads but never answers.
#ifndef CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_
#define CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_http_server.h"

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

  std::uint16_t port() const { return server_.port(); }
  void SetAnswers(std::vector<Answer> answers);
  void SetSilent(bool silent);

  // Request heads received so far, and their request targets ("/cgi-bin/...?..."), oldest first.
  std::vector<std::string> heads() const;
  std::vector<std::string> targets() const;
  std::size_t requests() const;

 private:
  // None while the camera is silent.
  std::optional<std::string> Respond(std::string_view head);

  std::mutex mutex_;
  std::vector<Answer> answers_;
  bool silent_ = false;
  // Last, so that its thread, which answers from the members above, stops before they go.
  LoopbackHttpServer server_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_LOOPBACK_CAMERA_H_
