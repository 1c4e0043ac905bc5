/*
 * Takes the text before the first ';' as the session id and searches the remaining pieces for a
 * timeout, ignoring other parameters.
 */
#include "platform/media/rtsp/session_header.h"

#include <algorithm>

#include "platform/media/rtsp/text.h"

namespace media {

std::optional<SessionHeader> ParseSessionHeader(std::string_view value) {
  const std::vector<std::string_view> parts = SplitTrimmed(value, ';');
  // SplitTrimmed returns at least one piece even for empty text, so front() has something to read.
  const std::string_view id = parts.front();
  const bool id_ok = !id.empty() && id.size() <= kMaxSessionIdBytes &&
                     std::none_of(id.begin(), id.end(), [](char c) { return IsBlank(c) || IsControl(c); });
  if (!id_ok) return std::nullopt;
  SessionHeader session{std::string(id)};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t equals = parts[i].find('=');
    if (equals == std::string_view::npos || !EqualsIgnoreCase(TrimBlanks(parts[i].substr(0, equals)), "timeout")) {
      continue;
    }
    const std::optional<std::uint32_t> seconds = ParseDecimal<std::uint32_t>(TrimBlanks(parts[i].substr(equals + 1)));
    // With "timeout=30;timeout=0" the 30 stays; a later usable value would replace it.
    if (seconds && *seconds > 0) session.timeout_seconds = *seconds;
  }
  return session;
}

}  // namespace media
