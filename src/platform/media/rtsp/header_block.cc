#include "platform/media/rtsp/header_block.h"

#include "platform/media/rtsp/text.h"

namespace media {

void HeaderList::Add(std::string name, std::string value) { entries_.push_back({std::move(name), std::move(value)}); }

const std::string* HeaderList::Find(std::string_view name) const {
  for (const Header& header : entries_) {
    if (EqualsIgnoreCase(header.name, name)) return &header.value;
  }
  return nullptr;
}

std::vector<std::string_view> HeaderList::FindAll(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Header& header : entries_) {
    if (EqualsIgnoreCase(header.name, name)) values.push_back(header.value);
  }
  return values;
}

std::optional<std::size_t> HeadScanner::Scan(std::string_view buffer) {
  // The head ends at a line feed followed by an empty line: LF LF or LF CR LF. A line feed whose follower
  // has not arrived yet is where the next scan resumes.
  for (std::size_t at = buffer.find('\n', scanned_); at != std::string_view::npos; at = buffer.find('\n', at + 1)) {
    const std::string_view after = buffer.substr(at + 1, 2);
    if (after.starts_with('\n') || after == "\r\n") return at + 1 + (after[0] == '\r' ? 2 : 1);
    if (after.empty() || after == "\r") {
      scanned_ = at;
      return std::nullopt;
    }
  }
  scanned_ = buffer.size();
  return std::nullopt;
}

namespace {

// The next line without its LF, CR or trailing blanks; advances `rest` past it.
std::string_view TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

bool ParseHead(std::string_view head, const HeadLimits& limits, ParsedHead& out, std::string& error) {
  out = ParsedHead{};
  std::string_view rest = head;
  out.start_line = TakeLine(rest);
  if (out.start_line.empty()) {
    error = "message has no start line";
    return false;
  }
  std::vector<Header> headers;
  while (!rest.empty()) {
    const std::string_view line = TakeLine(rest);
    if (line.empty()) break;
    if (IsBlank(line.front())) {
      // Obsolete line folding (RFC 7230 section 3.2.4): the line continues the previous value.
      const std::string_view more = TrimBlanks(line);
      if (headers.empty() || more.empty()) continue;
      std::string& value = headers.back().value;
      if (!value.empty()) value += ' ';
      value += more;
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string_view name =
        colon == std::string_view::npos ? std::string_view() : TrimBlanks(line.substr(0, colon));
    if (!IsToken(name)) continue;  // not a header line: cameras sometimes send one, nothing depends on it
    if (headers.size() == limits.max_headers) {
      error = "message has more than " + std::to_string(limits.max_headers) + " headers";
      return false;
    }
    headers.push_back({std::string(name), std::string(TrimBlanks(line.substr(colon + 1)))});
  }
  for (Header& header : headers) out.headers.Add(std::move(header.name), std::move(header.value));
  return true;
}

std::optional<std::size_t> ContentLength(const HeaderList& headers, std::size_t max_body_bytes, std::string& error) {
  std::optional<std::size_t> length;
  for (std::string_view text : headers.FindAll("Content-Length")) {
    const std::optional<std::size_t> value = ParseDecimal<std::size_t>(text);
    if (!value) {
      error = "Content-Length is not a number";
      return std::nullopt;
    }
    if (length && *length != *value) {
      error = "Content-Length headers disagree";
      return std::nullopt;
    }
    length = value;
  }
  if (length.value_or(0) > max_body_bytes) {
    error = "body of " + std::to_string(*length) + " bytes exceeds " + std::to_string(max_body_bytes);
    return std::nullopt;
  }
  return length.value_or(0);
}

}  // namespace media
