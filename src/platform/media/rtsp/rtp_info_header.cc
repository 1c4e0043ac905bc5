/*
 * Turns an RTP-Info value into entries with two passes of one splitter: commas cut the value into
 * entries, then semicolons cut an entry into parameters, and a piece that opens nothing known
 * stays with the text before it. The pieces are views into the caller's text; the URL is copied
 * into its entry, so the result does not depend on that text afterwards.
 */
#include "platform/media/rtsp/rtp_info_header.h"

#include "platform/media/rtsp/text.h"

namespace media {
namespace {

bool StartsParameter(std::string_view piece) {
  for (std::string_view name : {"url=", "seq=", "rtptime=", "ssrc="}) {
    if (StartsWithIgnoreCase(piece, name)) return true;
  }
  return false;
}

// Splits at `separator`, but glues a piece that starts no known parameter to the one before it.
std::vector<std::string_view> SplitParameters(std::string_view text, char separator, bool new_entry_on_url) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  for (std::size_t at = text.find(separator); begin <= text.size(); at = text.find(separator, at + 1)) {
    const std::size_t end = at == std::string_view::npos ? text.size() : at;
    const std::string_view next = TrimBlanks(text.substr(end == text.size() ? end : end + 1));
    const bool starts = new_entry_on_url ? StartsWithIgnoreCase(next, "url=") : StartsParameter(next);
    if (at == std::string_view::npos || starts) {
      pieces.push_back(TrimBlanks(text.substr(begin, end - begin)));
      begin = end + 1;
    }
    if (at == std::string_view::npos) break;
  }
  return pieces;
}

// A repeated parameter overwrites the earlier one, and a number that does not parse, such as
// seq=65536, sets its field to nothing.
void ApplyParameter(std::string_view name, std::string_view value, RtpInfoEntry& entry) {
  if (EqualsIgnoreCase(name, "url")) {
    entry.url = value;
  } else if (EqualsIgnoreCase(name, "seq")) {
    entry.seq = ParseDecimal<std::uint16_t>(value);
  } else if (EqualsIgnoreCase(name, "rtptime")) {
    entry.rtptime = ParseDecimal<std::uint32_t>(value);
  } else if (EqualsIgnoreCase(name, "ssrc")) {
    entry.ssrc = ParseHex<std::uint32_t>(value);
  }
}

RtpInfoEntry ParseEntry(std::string_view text) {
  RtpInfoEntry entry;
  // RFC 7826 section 18.45 quotes the URL and puts the source after it: url="..." ssrc=HEX:seq=1;rtptime=2
  if (StartsWithIgnoreCase(text, "url=\"")) {
    const std::size_t close = text.find('"', 5);
    // Without a closing quote the rest of the text is the URL and no parameters remain.
    entry.url = text.substr(5, close == std::string_view::npos ? std::string_view::npos : close - 5);
    text = close == std::string_view::npos ? std::string_view() : TrimBlanks(text.substr(close + 1));
    if (text.starts_with(';')) text = TrimBlanks(text.substr(1));
    if (StartsWithIgnoreCase(text, "ssrc=")) {
      const std::size_t colon = text.find(':');
      entry.ssrc =
          ParseHex<std::uint32_t>(TrimBlanks(text.substr(5, colon == std::string_view::npos ? colon : colon - 5)));
      text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    }
  }
  for (std::string_view parameter : SplitParameters(text, ';', false)) {
    // The first "=" divides name from value, so a query string in the URL keeps its own.
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    ApplyParameter(TrimBlanks(parameter.substr(0, equals)), TrimBlanks(parameter.substr(equals + 1)), entry);
  }
  return entry;
}

}  // namespace

std::vector<RtpInfoEntry> ParseRtpInfoHeader(std::string_view value) {
  std::vector<RtpInfoEntry> entries;
  for (std::string_view text : SplitParameters(value, ',', true)) {
    RtpInfoEntry entry = ParseEntry(text);
    // An empty header value still yields one empty piece, which is dropped here; an ssrc alone
    // does not keep an entry either.
    if (!entry.url.empty() || entry.seq || entry.rtptime) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace media
