// An answer of the simulated camera, and its bytes on the wire.
//
// Every answer is HTTP/1.0 with a Content-Length and "Connection: close": the camera answers one request
// per connection, as the cameras it stands in for do for their CGI scripts.
#ifndef CORVANE_TOOLS_CAMERA_HTTP_ANSWER_H_
#define CORVANE_TOOLS_CAMERA_HTTP_ANSWER_H_

#include <string>
#include <utility>
#include <vector>

namespace corvane::camera_sim {

struct HttpAnswer {
  int status = 200;
  std::string content_type = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type, -Length and Connection
  std::string body;

  std::string Serialize() const;
};

const char* ReasonPhrase(int status);

// A plain-text answer; for a status other than 200 the body is the status line's text and `detail`.
HttpAnswer TextAnswer(int status, std::string body);
HttpAnswer ErrorAnswer(int status, const std::string& detail);
// 401 with the challenge for Basic authorization in `realm`.
HttpAnswer UnauthorizedAnswer(const std::string& realm);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_HTTP_ANSWER_H_
