/*
 * Builds the camera's answers and turns them into bytes. The helpers stack: UnauthorizedAnswer
 * extends ErrorAnswer, which words its body with ReasonPhrase and hands it to TextAnswer, and
 * Serialize writes the finished struct.
 */
#include "camera/http_answer.h"

namespace corvane::camera_sim {

// Returns string literals, so the result is never null and needs no freeing. An unlisted status
// falls back on a general phrase: 422 reads "Client Error".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: break;
  }
  if (status >= 200 && status < 300) return "OK";
  if (status >= 400 && status < 500) return "Client Error";
  return "Server Error";
}

std::string HttpAnswer::Serialize() const {
  std::string bytes = "HTTP/1.0 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  bytes += "Content-Type: " + content_type + "\r\n";
  // Counted from the body itself at this point, so the body may change freely before Serialize. A
  // 404 without detail has the body "404 Not Found" and CR LF, 15 bytes.
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  for (const auto& [name, value] : headers) bytes.append(name).append(": ").append(value).append("\r\n");
  bytes += "Connection: close\r\n\r\n";
  bytes += body;
  return bytes;
}

HttpAnswer TextAnswer(int status, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

// The detail follows a colon, which is left out when the detail is empty.
HttpAnswer ErrorAnswer(int status, const std::string& detail) {
  std::string body = std::to_string(status) + " " + ReasonPhrase(status);
  if (!detail.empty()) body += ": " + detail;
  return TextAnswer(status, body + "\r\n");
}

HttpAnswer UnauthorizedAnswer(const std::string& realm) {
  HttpAnswer answer = ErrorAnswer(401, "");
  answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
  return answer;
}

}  // namespace corvane::camera_sim
