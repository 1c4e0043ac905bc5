#include "platform/media/rtsp/request_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/media/rtsp/text.h"

namespace media {
namespace {

class Writer {
 public:
  // Adds "name: value" when the value is set; false (naming the header) when either is unfit.
  bool Add(std::string_view name, std::string_view value, std::string& error) {
    if (value.empty()) return true;
    if (!IsToken(name)) {
      error = "request header name \"" + Printable(name, 32) + "\" is not a token";
      return false;
    }
    if (HoldsControl(value)) {
      error = "request header " + std::string(name) + " holds a control character";
      return false;
    }
    text_.append(name).append(": ").append(value).append("\r\n");
    return true;
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

// Scale and Speed (RFC 2326 sections 12.34 and 12.35): [ "-" ] 1*DIGIT [ "." *DIGIT ].
std::string Decimal(double value) {
  constexpr double kLargest = 1e6;
  if (!std::isfinite(value)) value = 1;
  char text[32];
  std::snprintf(text, sizeof(text), "%.3f", std::clamp(value, -kLargest, kLargest));
  return text;
}

bool IsUriFit(std::string_view uri) {
  return !uri.empty() && std::none_of(uri.begin(), uri.end(), [](char c) { return IsBlank(c) || IsControl(c); });
}

}  // namespace

std::optional<std::string> BuildRequest(const RtspRequest& request, std::string& error) {
  if (!IsToken(request.method)) {
    error = "request method is not a token";
    return std::nullopt;
  }
  if (!IsUriFit(request.uri)) {
    error = "request URI is empty or holds a blank or control character";
    return std::nullopt;
  }
  Writer writer;
  writer.text() = request.method + ' ' + request.uri + " RTSP/1.0\r\n";
  bool ok = writer.Add("CSeq", std::to_string(request.cseq), error) &&
            writer.Add("User-Agent", request.user_agent, error) && writer.Add("Session", request.session, error) &&
            writer.Add("Authorization", request.authorization, error) && writer.Add("Accept", request.accept, error) &&
            writer.Add("Transport", request.transport, error) && writer.Add("Range", request.range, error) &&
            writer.Add("Scale", request.scale ? Decimal(*request.scale) : "", error) &&
            writer.Add("Speed", request.speed ? Decimal(*request.speed) : "", error);
  for (const auto& [name, value] : request.extra_headers) ok = ok && writer.Add(name, value, error);
  if (!request.body.empty()) {
    ok = ok && writer.Add("Content-Type", request.content_type, error) &&
         writer.Add("Content-Length", std::to_string(request.body.size()), error);
  }
  if (!ok) return std::nullopt;
  writer.text() += "\r\n";
  writer.text() += request.body;
  return std::move(writer.text());
}

}  // namespace media
