// CConnection::ParseHttpResponse: the status line, the header lines and, when asked, the name/value pairs
// that cameras put in the body of a CGI answer (name='value' or name=value, one or more to a line).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "network/connection/connection.h"

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
constexpr std::size_t kMaxErrorText = 255;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A decimal number at the start of the text (optional sign, then digits; 0 without digits), as 32 bits.
std::int32_t LeadingNumber(std::string_view text) {
  const std::string copy(text);
  return static_cast<std::int32_t>(std::strtol(copy.c_str(), nullptr, 10));
}

// Takes the next line off `block`: a line ends at CR LF or a bare LF; a lone CR is an ordinary character.
std::string_view NextLine(std::string_view& block) {
  const std::size_t newline = block.find('\n');
  std::string_view line = block.substr(0, newline);
  block.remove_prefix(newline == std::string_view::npos ? block.size() : newline + 1);
  if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

struct StatusLine {
  std::string_view version;
  std::int32_t code = 0;
  std::string_view reason;
};

// Version, code and reason, split at blanks and tabs; false when a field is missing.
bool SplitStatusLine(std::string_view line, StatusLine& status) {
  std::size_t i = 0;
  while (i < line.size() && !IsBlankOrTab(line[i])) ++i;
  if (i == line.size()) return false;
  status.version = line.substr(0, i);
  while (i < line.size() && IsBlankOrTab(line[i])) ++i;
  if (i == line.size()) return false;
  const std::size_t code_start = i;
  while (i < line.size() && !IsBlankOrTab(line[i])) ++i;
  if (i == line.size()) return false;
  status.code = LeadingNumber(line.substr(code_start, i - code_start));
  while (i < line.size() && IsBlankOrTab(line[i])) ++i;
  status.reason = line.substr(i);
  return true;
}

// "Key: value": the key ends at the first ':' or blank, the value starts after the run of ':' and blanks.
void AddHeaderLine(std::string_view line, HttpFields& fields) {
  const std::size_t key_end = line.find_first_of(": ");
  if (key_end == std::string_view::npos) return;
  const std::size_t value_start = line.find_first_not_of(": ", key_end);
  if (value_start == std::string_view::npos) return;
  fields[std::string(line.substr(0, key_end))] = std::string(line.substr(value_start));
}

bool IsPairSeparator(char c) { return c == ' ' || c == ':' || c == '=' || c == '\r' || c == '\n'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The body's pairs. Until one bare value has ended at a line break, bare values also end at a blank (so
// "a=1 b=2" is two pairs); after that they run to the end of their line. A pair cut off by the end of the
// body is dropped.
void AddBodyPairs(std::string_view body, HttpFields& fields) {
  bool line_break_seen = false;
  std::size_t i = 0;
  const std::size_t n = body.size();
  while (i < n) {
    while (i < n && IsPairSeparator(body[i])) ++i;
    if (i == n) return;
    const std::size_t name_start = i;
    while (i < n && !IsPairSeparator(body[i])) ++i;
    if (i == n) return;
    std::string name(body.substr(name_start, i - name_start));
    ++i;
    while (i < n && (body[i] == ' ' || body[i] == ':' || body[i] == '=')) ++i;
    if (i == n) return;
    if (IsLineBreak(body[i])) {
      fields[name].clear();
      ++i;
      continue;
    }
    std::string_view value;
    if (body[i] == '\'' || body[i] == '"') {
      const std::size_t close = body.find(body[i], i + 1);
      if (close == std::string_view::npos) return;
      value = body.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const std::size_t value_start = i;
      while (i < n && !IsLineBreak(body[i]) && (line_break_seen || body[i] != ' ')) ++i;
      value = body.substr(value_start, i - value_start);
      line_break_seen = i < n && IsLineBreak(body[i]);
      if (i < n) ++i;
    }
    fields[std::move(name)] = std::string(value);
  }
}

}  // namespace

std::uint64_t CConnection::ParseHttpResponse(const char* text, bool& ok, std::string& error, HttpFields& fields,
                                             bool parse_body) {
  ok = false;
  error.clear();
  fields.clear();
  const std::string_view received(text);
  const std::size_t header_end = received.find(kHeaderEnd);
  if (header_end == std::string_view::npos) return 0;
  const std::size_t header_length = header_end + kHeaderEnd.size();

  std::string_view block = received.substr(0, header_end);
  StatusLine status;
  if (!SplitStatusLine(NextLine(block), status)) return 0;
  if (status.version != "HTTP/1.0" && status.version != "HTTP/1.1") return 0;
  ok = status.code == 200;
  char status_text[kMaxErrorText + 1];
  std::snprintf(status_text, sizeof(status_text), "%d - %.*s", status.code, static_cast<int>(status.reason.size()),
                status.reason.data());
  error = status_text;

  while (!block.empty()) AddHeaderLine(NextLine(block), fields);

  auto length_field = fields.find("Content-Length");
  if (length_field == fields.end()) length_field = fields.find("Content-length");
  if (length_field == fields.end() || !parse_body) return header_length;

  const std::int32_t body_length = LeadingNumber(length_field->second);
  const std::size_t available = received.size() - header_length;
  if (body_length < 0 || available < static_cast<std::size_t>(body_length)) return 0;
  AddBodyPairs(received.substr(header_length, static_cast<std::size_t>(body_length)), fields);
  return header_length;
}
