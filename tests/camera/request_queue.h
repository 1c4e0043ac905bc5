// A camera's configuration connection that only queues: what the code under test would send stays in the
// queue, where a test reads it. Nothing is sent and no answer comes.
#ifndef CORVANE_TESTS_CAMERA_REQUEST_QUEUE_H_
#define CORVANE_TESTS_CAMERA_REQUEST_QUEUE_H_

#include <string>
#include <vector>

#include "camera/cgi/config_connection.h"

namespace corvane::test {

class RequestQueue final : public CHTTPConfigConnection {
 public:
  RequestQueue() : CHTTPConfigConnection(1) {}
  void ParseCameraParameters(const CameraParams&) override {}

  // The request lines queued (each text up to " HTTP/1.0"), oldest first; the queue and the pending items
  // are left empty.
  std::vector<std::string> Take() {
    std::vector<std::string> lines;
    for (const std::string& text : queue()) lines.push_back(text.substr(0, text.find(" HTTP/1.0\r\n")));
    Restart();
    return lines;
  }

  // The pending name=value items joined with "&" ("" when none), which are then dropped with the queue.
  std::string TakePending() {
    if (!HasPendingParams()) return "";
    SendRequest("GET /p");
    std::string text = queue().back();
    Restart();
    text = text.substr(0, text.find(" HTTP/1.0\r\n"));
    return text.substr(text.find('?') + 1);
  }
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_CAMERA_REQUEST_QUEUE_H_
