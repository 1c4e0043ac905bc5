#include "legacy/rtsp_reply/rtsp_reply.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "camera/cgi/camera_params.h"
#include "legacy/framing/frame_buffer.h"

namespace corvane::legacy {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFieldDelimiters = ": =";
constexpr std::string_view kContentLength = "Content-Length";
// A body is never larger than the receive buffer that has to hold it, which stops at the frame buffer's size.
constexpr std::size_t kLargestBody = FrameBuffer::kCapacity;

// The decimal number at the front of the text, held to the i32 range; 0 without digits.
std::int32_t LeadingDigits(std::string_view text) {
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), std::numeric_limits<std::int32_t>::max());
  }
  return static_cast<std::int32_t>(value);
}

// Calls visit(line) for each line of the text that ends in CR LF.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find(kCrLf, at);
    if (end == std::string_view::npos) return;
    visit(text.substr(at, end - at));
    at = end + kCrLf.size();
  }
}

}  // namespace

bool ReadRtspReply(std::string_view received, RtspReply& reply, std::size_t& length, std::string& error) {
  length = 0;
  error.clear();
  const std::size_t statusEnd = received.find(kCrLf);
  if (statusEnd == std::string_view::npos) return true;
  const std::string_view statusLine = received.substr(0, statusEnd);
  const std::size_t blank = statusLine.find(' ');
  if (blank == std::string_view::npos) return true;
  const std::size_t code = statusLine.find_first_not_of(' ', blank);
  if (code == std::string_view::npos) return true;

  // The header block ends at the first empty line; the status line is not empty, so that is the first
  // CR LF CR LF.
  const std::size_t blockEnd = received.find("\r\n\r\n", statusEnd);
  if (blockEnd == std::string_view::npos) return true;
  const std::size_t bodyStart = blockEnd + 4;

  RtspReply read;
  read.status = LeadingDigits(statusLine.substr(code));
  ForEachLine(received.substr(statusEnd + kCrLf.size(), bodyStart - statusEnd - kCrLf.size()),
              [&](std::string_view line) {
                const std::size_t nameEnd = line.find_first_of(kFieldDelimiters);
                if (nameEnd == std::string_view::npos) return;
                const std::size_t value = line.find_first_not_of(kFieldDelimiters, nameEnd);
                if (value == std::string_view::npos) return;
                read.fields[std::string(line.substr(0, nameEnd))] = line.substr(value);
              });

  std::size_t bodyLength = 0;
  if (const auto field = read.fields.find(std::string(kContentLength)); field != read.fields.end()) {
    const std::int32_t announced = LeadingNumber(field->second);
    if (announced < 0 || static_cast<std::size_t>(announced) > kLargestBody) {
      error = "Reply announces a body larger than any receive buffer.";
      return false;
    }
    bodyLength = static_cast<std::size_t>(announced);
  }
  if (received.size() - bodyStart < bodyLength) return true;

  int number = 0;
  ForEachLine(received.substr(bodyStart, bodyLength), [&](std::string_view line) {
    if (!line.empty()) read.fields[std::to_string(number++)] = line;
  });
  reply = std::move(read);
  length = bodyStart + bodyLength;
  return true;
}

}  // namespace corvane::legacy
