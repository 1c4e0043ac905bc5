/*
 * Scans the fmtp text anew for each lookup, so nothing is kept between calls.
 */
#include "platform/media/payload/fmtp.h"

#include "platform/media/rtsp/text.h"

namespace media {

std::optional<std::string_view> FmtpValue(std::string_view fmtp, std::string_view name) {
  for (const std::string_view item : SplitTrimmed(fmtp, ';')) {
    // Only the first '=' separates, so a value may hold more of them, as base64 padding does. An
    // item without one is skipped.
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsIgnoreCase(TrimBlanks(item.substr(0, equals)), name)) return TrimBlanks(item.substr(equals + 1));
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FmtpNumber(std::string_view fmtp, std::string_view name) {
  const auto text = FmtpValue(fmtp, name);
  return text ? ParseDecimal<std::uint32_t>(*text) : std::nullopt;
}

}  // namespace media
