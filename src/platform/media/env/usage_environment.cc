/*
 * Splits appended text into lines and keeps the newest, with line_open_ carried between calls so
 * that several writes can build one line.
 */
#include "platform/media/env/usage_environment.h"

#include <algorithm>
#include <string_view>

UsageEnvironment& UsageEnvironment::operator<<(const char* text) {
  if (text == nullptr) return *this;
  std::string_view rest = text;
  while (!rest.empty()) {
    if (!line_open_) {
      if (text_.size() == kKeptLines) text_.pop_front();
      text_.emplace_back();
      line_open_ = true;
    }
    const std::size_t end = rest.find('\n');
    std::string& line = text_.back();
    const std::string_view piece = rest.substr(0, end);
    // Once the line is full the count is 0, and further text up to the next '\n' is dropped.
    line.append(piece.substr(0, kMaxLineBytes - std::min(line.size(), kMaxLineBytes)));
    if (end == std::string_view::npos) break;
    line_open_ = false;
    rest.remove_prefix(end + 1);
  }
  return *this;
}
