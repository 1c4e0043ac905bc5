/*
 * Parses one request from the front of the received bytes, or reports that more are needed.
 * ReadRequest keeps no state between calls: it looks for the end of the head, splits the head into
 * lines, checks the request line and then the headers, and last sizes the body. It starts over on
 * each call, so the caller has to pass the bytes from the request's first one again. A refusal at
 * any step goes through Bad, which keeps what was read so far.
 */
#include "camera/http_request.h"

#include <charconv>

namespace corvane::camera_sim {
namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Blanks are refused too, so a header with a space between name and colon does not pass. The
// unsigned cast matters where char is signed: bytes from 0x80 up would otherwise be negative and
// miss the upper bound.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f || c == ':' || c == '(' || c == ')' || c == '"' || c == '/' || c == '[' ||
        c == ']' || c == '{' || c == '}' || c == ',' || c == ';' || c == '=' || c == '?' || c == '@' || c == '\\' ||
        c == '<' || c == '>') {
      return false;
    }
  }
  return true;
}

// Tab is allowed, and so are bytes from 0x80 up. A CR left inside a line counts as a control
// character.
bool HasControlCharacter(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) return true;
  }
  return false;
}

// Takes the reading by value: callers move theirs in and return at once, since references into it,
// such as request, must not be used afterwards. consumed stays 0.
RequestReading Bad(RequestReading reading, int status, std::string reason) {
  reading.outcome = RequestReading::Outcome::kBad;
  reading.status = status;
  reading.reason = std::move(reason);
  return reading;
}

// Where the head ends (after its empty line), or npos while it has not ended.
std::size_t HeadEnd(std::string_view received) {
  // Looks for a line feed followed by an empty line in either form. In "GET / HTTP/1.0" with CR LF
  // twice, the line feed at 15 is followed by CR LF, so the head ends at 18. A trailing line feed,
  // or one with a lone CR, is still undecided.
  for (std::size_t i = received.find('\n'); i != std::string_view::npos; i = received.find('\n', i + 1)) {
    const std::size_t next = i + 1;
    if (next < received.size() && received[next] == '\n') return next + 1;
    if (next + 1 < received.size() && received[next] == '\r' && received[next + 1] == '\n') return next + 2;
  }
  return std::string_view::npos;
}

// The lines are views into head, so that string has to stay unchanged while they are used.
// Stopping at the empty line means that no returned line is empty.
std::vector<std::string_view> HeadLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

// A view into target, valid while target is unchanged. Without a "?" find gives npos and the whole
// target is the path.
std::string_view HttpRequest::path() const {
  const std::string_view whole = target;
  return whole.substr(0, whole.find('?'));
}

// Later question marks stay in the query: "/a?b?c" gives "b?c".
std::string_view HttpRequest::query() const {
  const std::string_view whole = target;
  const std::size_t mark = whole.find('?');
  return mark == std::string_view::npos ? std::string_view() : whole.substr(mark + 1);
}

// The pointer leads into headers and holds until that list changes.
const std::string* HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoringCase(key, name)) return &value;
  }
  return nullptr;
}

RequestReading ReadRequest(std::string_view received, RequestProtocol protocol, RequestExtent extent) {
  RequestReading reading;
  const std::size_t head_end = HeadEnd(received);
  if (head_end == std::string_view::npos) {
    // Without this limit a peer that never ends its head would be waited for endlessly. The check
    // after this block covers a head that is over the limit but already has its end.
    if (received.size() > kMaxHeadBytes) return Bad(std::move(reading), 431, "the request head is too long");
    return reading;
  }
  if (head_end > kMaxHeadBytes) return Bad(std::move(reading), 431, "the request head is too long");
  HttpRequest& request = reading.request;
  request.head = received.substr(0, head_end);
  const std::vector<std::string_view> lines = HeadLines(request.head);
  // Happens when the request begins with an empty line.
  if (lines.empty()) return Bad(std::move(reading), 400, "the request has no request line");

  const std::string_view line = lines.front();
  const std::size_t first_blank = line.find(' ');
  const std::size_t last_blank = line.rfind(' ');
  // Equal positions mean a single blank, so one of the three parts is missing.
  if (first_blank == std::string_view::npos || first_blank == last_blank) {
    return Bad(std::move(reading), 400, "the request line is not METHOD TARGET VERSION");
  }
  request.method = line.substr(0, first_blank);
  // For "GET /a b HTTP/1.0" the blanks are at 3 and 8, so the target is the 4 characters from 4:
  // "/a b".
  request.target = line.substr(first_blank + 1, last_blank - first_blank - 1);
  request.version = line.substr(last_blank + 1);
  if (!IsToken(request.method)) return Bad(std::move(reading), 400, "the method is not a token");
  if (protocol == RequestProtocol::kRtsp) {
    const std::string_view target = request.target;
    if (!(target == "*" || target.starts_with("/") || target.starts_with("rtsp://")) || HasControlCharacter(target)) {
      return Bad(std::move(reading), 400, "the target is not an rtsp URL");
    }
    // The protocol name is tested before the number: another protocol is a malformed request, 400,
    // while RTSP/2.0 is well formed but unsupported, 505.
    if (request.version.substr(0, 5) != "RTSP/") return Bad(std::move(reading), 400, "the version is not RTSP/x.y");
    if (request.version != "RTSP/1.0") return Bad(std::move(reading), 505, "this camera speaks RTSP/1.0");
  } else {
    if (request.target.empty() || request.target.front() != '/' || HasControlCharacter(request.target)) {
      return Bad(std::move(reading), 400, "the target is not a path");
    }
    if (request.version.substr(0, 5) != "HTTP/") return Bad(std::move(reading), 400, "the version is not HTTP/x.y");
    if (request.version != "HTTP/1.0" && request.version != "HTTP/1.1") {
      return Bad(std::move(reading), 505, "this camera speaks HTTP/1.0 and HTTP/1.1");
    }
  }

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view header = lines[i];
    const std::size_t colon = header.find(':');
    // front() is valid because HeadLines returns no empty line. Folding is tested first, so that a
    // continuation line gets its own reason even if it holds a colon.
    if (header.front() == ' ' || header.front() == '\t') {
      return Bad(std::move(reading), 400, "a header line is folded");
    }
    if (colon == std::string_view::npos || !IsToken(header.substr(0, colon))) {
      return Bad(std::move(reading), 400, "a header line is not NAME: VALUE");
    }
    const std::string_view value = TrimBlanks(header.substr(colon + 1));
    if (HasControlCharacter(value)) return Bad(std::move(reading), 400, "a header value holds a control character");
    request.headers.emplace_back(header.substr(0, colon), value);
  }

  // Leaves before the body headers are examined, so neither Transfer-Encoding nor Content-Length
  // can cause a refusal here.
  if (extent == RequestExtent::kHead) {
    reading.consumed = head_end;
    reading.outcome = RequestReading::Outcome::kComplete;
    return reading;
  }
  // With such an encoding Content-Length would not tell where the body ends.
  if (request.Header("Transfer-Encoding") != nullptr) {
    return Bad(std::move(reading), 501, "this camera takes no Transfer-Encoding");
  }
  std::size_t body_length = 0;
  bool length_seen = false;
  for (const auto& [key, value] : request.headers) {
    if (!EqualsIgnoringCase(key, "Content-Length")) continue;
    std::size_t length = 0;
    // from_chars takes neither a plus sign nor leading blanks, and no minus sign for an unsigned
    // type. The end test also refuses "12x". A number too large for size_t is answered with 413,
    // like any body over the limit.
    const auto [end, status] = std::from_chars(value.data(), value.data() + value.size(), length);
    if (value.empty() || status != std::errc() || end != value.data() + value.size()) {
      return Bad(std::move(reading), status == std::errc::result_out_of_range ? 413 : 400,
                 "Content-Length is not a number of bytes");
    }
    // Repeated headers pass when their numbers agree, so 5 and 05 count as the same length.
    if (length_seen && length != body_length) return Bad(std::move(reading), 400, "two Content-Length values differ");
    body_length = length;
    length_seen = true;
  }
  if (body_length > kMaxBodyBytes) return Bad(std::move(reading), 413, "the body is too long");
  // head_end is never beyond the received size, so the subtraction cannot wrap. The outcome is
  // still kIncomplete here, although request already holds the head.
  if (received.size() - head_end < body_length) return reading;

  request.body = received.substr(head_end, body_length);
  // Bytes after the body are not counted, so the caller can tell them from this request.
  reading.consumed = head_end + body_length;
  reading.outcome = RequestReading::Outcome::kComplete;
  return reading;
}

}  // namespace corvane::camera_sim
