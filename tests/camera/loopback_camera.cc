/*
 * Answers each HTTP request from a table of canned responses that a test can replace while the
 * server runs. The server passes a request head to Respond, which cuts out the target, takes the
 * first entry whose prefix fits and builds a complete response. The table and the silent flag are
 * shared between the test's thread and the server's, so both are used under the mutex. The list of
 * received heads is kept by the server itself.
 */
#include "camera/loopback_camera.h"

namespace corvane::test {
namespace {

// "GET /x?a=1 HTTP/1.0" gives "/x?a=1".
std::string TargetOf(std::string_view head) {
  const std::size_t start = head.find(' ');
  if (start == std::string_view::npos) return {};
  const std::size_t end = head.find(' ', start + 1);
  // A head without a second space gives everything after the first one.
  return std::string(head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

std::string Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    default: return "Error";
  }
}

}  // namespace

std::string LoopbackCamera::ParamBody(std::initializer_list<std::pair<std::string_view, std::string_view>> params) {
  std::string body;
  for (const auto& [name, value] : params) body.append(name).append("='").append(value).append("'\r\n");
  return body;
}

// The table is filled before the server is constructed, since the callback may read it as soon as
// the server runs.
LoopbackCamera::LoopbackCamera(std::vector<Answer> answers)
    : answers_(std::move(answers)), server_({.respond = [this](std::string_view head) { return Respond(head); }}) {}

LoopbackCamera::~LoopbackCamera() = default;

void LoopbackCamera::SetAnswers(std::vector<Answer> answers) {
  std::lock_guard lock(mutex_);
  answers_ = std::move(answers);
}

void LoopbackCamera::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

std::vector<std::string> LoopbackCamera::heads() const { return server_.request_heads(); }

std::vector<std::string> LoopbackCamera::targets() const {
  std::vector<std::string> result;
  for (const std::string& head : heads()) result.push_back(TargetOf(head));
  return result;
}

std::size_t LoopbackCamera::requests() const { return static_cast<std::size_t>(server_.requests()); }

std::optional<std::string> LoopbackCamera::Respond(std::string_view head) {
  const std::string target = TargetOf(head);
  std::lock_guard lock(mutex_);
  // Silence is tested before the table, so no entry can answer for a silent camera.
  if (silent_) return std::nullopt;
  int status = 404;
  std::string body;
  for (const Answer& answer : answers_) {
    if (!target.starts_with(answer.target_prefix)) continue;
    status = answer.status;
    body = answer.body;
    break;
  }
  return "HTTP/1.0 " + std::to_string(status) + " " + Reason(status) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace corvane::test
