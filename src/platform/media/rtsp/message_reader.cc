#include "platform/media/rtsp/message_reader.h"

#include <utility>

#include "platform/media/rtsp/text.h"

namespace media {

std::optional<std::uint32_t> RtspMessage::cseq() const {
  const std::string* value = headers.Find("CSeq");
  return value ? ParseDecimal<std::uint32_t>(*value) : std::nullopt;
}

namespace {

bool IsRtspVersion(std::string_view text) { return StartsWithIgnoreCase(text, "RTSP/") && text.size() > 5; }

// The next blank-separated word of `rest`; advances past it.
std::string_view TakeWord(std::string_view& rest) {
  rest = TrimBlanks(rest);
  std::size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

}  // namespace

bool ParseRtspStartLine(std::string_view line, RtspMessage& message) {
  std::string_view rest = line;
  const std::string_view first = TakeWord(rest);
  if (IsRtspVersion(first)) {
    // Status-Line = RTSP-Version SP Status-Code SP Reason-Phrase; the reason may be missing.
    const std::string_view code = TakeWord(rest);
    const std::optional<unsigned> status = code.size() == 3 ? ParseDecimal<unsigned>(code) : std::nullopt;
    if (!status || *status < 100) return false;
    message.kind = RtspMessage::Kind::Response;
    message.version = first;
    message.status_code = static_cast<int>(*status);
    message.reason = TrimBlanks(rest);
    return true;
  }
  // Request-Line = Method SP Request-URI SP RTSP-Version
  const std::string_view uri = TakeWord(rest);
  const std::string_view version = TakeWord(rest);
  if (!IsToken(first) || uri.empty() || !IsRtspVersion(version) || !TrimBlanks(rest).empty()) return false;
  message.kind = RtspMessage::Kind::Request;
  message.method = first;
  message.uri = uri;
  message.version = version;
  return true;
}

MessageReader::MessageReader(MessageLimits limits) : limits_(limits) {}

void MessageReader::Feed(std::string_view bytes) {
  if (error_.empty()) buffer_.append(bytes);
}

void MessageReader::Feed(std::span<const std::uint8_t> bytes) {
  Feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

MessageReader::Status MessageReader::Next(RtspMessage& message) {
  if (!error_.empty()) return Status::kError;
  if (!pending_) {
    SkipLineEnds();
    const std::string_view rest = Buffered();
    if (rest.empty()) return Status::kNeedMore;
    if (rest.front() == '$') return Status::kInterleaved;
    const std::optional<std::size_t> head_bytes = scanner_.Scan(rest);
    if (head_bytes.value_or(rest.size()) > limits_.head.max_head_bytes) {
      return Fail("RTSP header section exceeds " + std::to_string(limits_.head.max_head_bytes) + " bytes");
    }
    if (!head_bytes) return Status::kNeedMore;

    ParsedHead head;
    std::string reason;
    if (!ParseHead(rest.substr(0, *head_bytes), limits_.head, head, reason)) return Fail("RTSP " + reason);
    RtspMessage parsed;
    if (!ParseRtspStartLine(head.start_line, parsed)) {
      return Fail("malformed RTSP start line \"" + Printable(head.start_line) + "\"");
    }
    parsed.headers = std::move(head.headers);
    const std::optional<std::size_t> body_bytes = ContentLength(parsed.headers, limits_.max_body_bytes, reason);
    if (!body_bytes) return Fail("RTSP " + reason);
    pending_ = std::move(parsed);
    pending_head_bytes_ = *head_bytes;
    pending_body_bytes_ = *body_bytes;
  }
  const std::string_view rest = Buffered();
  if (rest.size() - pending_head_bytes_ < pending_body_bytes_) return Status::kNeedMore;
  pending_->body.assign(rest.substr(pending_head_bytes_, pending_body_bytes_));
  message = std::move(*pending_);
  pending_.reset();
  Consume(pending_head_bytes_ + pending_body_bytes_);
  return Status::kMessage;
}

void MessageReader::Consume(std::size_t count) {
  start_ += std::min(count, buffer_.size() - start_);
  scanner_.Reset();
  Compact();
}

MessageReader::Status MessageReader::Fail(std::string reason) {
  error_ = std::move(reason);
  pending_.reset();
  buffer_.clear();
  start_ = 0;
  return Status::kError;
}

void MessageReader::SkipLineEnds() {
  std::size_t count = 0;
  const std::string_view rest = Buffered();
  while (count < rest.size() && (rest[count] == '\r' || rest[count] == '\n')) ++count;
  if (count > 0) Consume(count);
}

void MessageReader::Compact() {
  // Taken bytes are dropped once they are the larger part of the buffer, so each byte moves O(1) times.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
}

}  // namespace media
