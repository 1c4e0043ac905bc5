#include "platform/media/rtsp/http_response.h"

#include <optional>
#include <utility>

#include "platform/media/rtsp/text.h"

namespace media {

bool ParseHttpStatusLine(std::string_view line, HttpResponseHead& head) {
  // Status-Line = HTTP-Version SP Status-Code SP Reason-Phrase (RFC 7230 section 3.1.2); the reason may be empty.
  const std::size_t space = line.find(' ');
  const std::string_view version = line.substr(0, space);
  if (space == std::string_view::npos || !version.starts_with("HTTP/1.")) return false;
  const std::string_view rest = TrimBlanks(line.substr(space + 1));
  const std::string_view code = rest.substr(0, 3);
  const std::optional<unsigned> status = ParseDecimal<unsigned>(code);
  if (!status || code.size() != 3 || *status < 100 || (rest.size() > 3 && !IsBlank(rest[3]))) return false;
  head.version = version;
  head.status_code = static_cast<int>(*status);
  head.reason = TrimBlanks(rest.substr(3));
  return true;
}

HttpResponseReader::Status HttpResponseReader::Feed(std::string_view bytes) {
  if (status_ != Status::kNeedMore) return status_;
  buffer_.append(bytes);

  const std::optional<std::size_t> head_bytes = scanner_.Scan(buffer_);
  if (head_bytes.value_or(buffer_.size()) > limits_.max_head_bytes) {
    return Fail("HTTP response head exceeds " + std::to_string(limits_.max_head_bytes) + " bytes");
  }
  if (!head_bytes) return status_;
  ParsedHead parsed;
  std::string reason;
  if (!ParseHead(std::string_view(buffer_).substr(0, *head_bytes), limits_, parsed, reason)) {
    return Fail("HTTP " + reason);
  }
  if (!ParseHttpStatusLine(parsed.start_line, head_)) {
    return Fail("malformed HTTP status line \"" + Printable(parsed.start_line) + "\"");
  }
  head_.headers = std::move(parsed.headers);
  head_bytes_ = *head_bytes;
  status_ = Status::kComplete;
  return status_;
}

HttpResponseReader::Status HttpResponseReader::Feed(std::span<const std::uint8_t> bytes) {
  return Feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string_view HttpResponseReader::Remaining() const {
  return status_ == Status::kComplete ? std::string_view(buffer_).substr(head_bytes_) : std::string_view();
}

HttpResponseReader::Status HttpResponseReader::Fail(std::string reason) {
  error_ = std::move(reason);
  buffer_.clear();
  status_ = Status::kError;
  return status_;
}

}  // namespace media
