#include "platform/media/sdp/session_description.h"

#include <map>
#include <utility>

#include "platform/media/rtsp/text.h"
#include "platform/media/sdp/static_payload_types.h"

namespace media {

const std::string* AttributeList::Find(std::string_view name) const {
  for (const SdpAttribute& attribute : entries_) {
    if (attribute.name == name) return &attribute.value;
  }
  return nullptr;
}

const RtpFormat* MediaDescription::Format(std::uint8_t payload_type) const {
  for (const RtpFormat& format : formats) {
    if (format.payload_type == payload_type) return &format;
  }
  return nullptr;
}

namespace {

constexpr unsigned kMaxPayloadType = 127;
constexpr unsigned kMaxChannels = 255;

struct RtpMap {
  std::string encoding;
  std::uint32_t clock_rate = 0;
  unsigned channels = 1;
};

// "96 H264/90000" -> 96 and "H264/90000". The rest may be empty ("a=fmtp:96").
std::optional<std::pair<std::uint8_t, std::string_view>> SplitPayloadType(std::string_view value) {
  std::size_t end = 0;
  while (end < value.size() && !IsBlank(value[end])) ++end;
  const std::optional<unsigned> type = ParseDecimal<unsigned>(value.substr(0, end));
  if (!type || *type > kMaxPayloadType) return std::nullopt;
  return std::pair(static_cast<std::uint8_t>(*type), TrimBlanks(value.substr(end)));
}

// <encoding name>/<clock rate>[/<encoding parameters>] (RFC 8866 section 6.6); for audio the parameters
// are the channel count. A trailing "/" with nothing after it is read as no parameters.
std::optional<RtpMap> ParseRtpMap(std::string_view text) {
  const std::vector<std::string_view> parts = SplitTrimmed(text, '/');
  if (parts.size() < 2 || parts.size() > 3 || !IsToken(parts[0])) return std::nullopt;
  RtpMap map;
  map.encoding = ToUpperAscii(parts[0]);
  const std::optional<std::uint32_t> clock_rate = ParseDecimal<std::uint32_t>(parts[1]);
  if (!clock_rate || *clock_rate == 0) return std::nullopt;
  map.clock_rate = *clock_rate;
  if (parts.size() == 3 && !parts[2].empty()) {
    const std::optional<unsigned> channels = ParseDecimal<unsigned>(parts[2]);
    if (!channels || *channels == 0 || *channels > kMaxChannels) return std::nullopt;
    map.channels = *channels;
  }
  return map;
}

// Transport protocols whose payload is plain RTP: RTP/AVP (RFC 3551), its feedback profile (RFC 4585),
// and the lower-transport forms that some RTSP servers write into their SDP.
bool IsPlainRtp(std::string_view proto) {
  for (std::string_view known : {"RTP/AVP", "RTP/AVPF", "RTP/AVP/TCP", "RTP/AVP/UDP"}) {
    if (EqualsIgnoreCase(proto, known)) return true;
  }
  return false;
}

// A media section while its lines are read; its formats are settled when it ends.
struct Section {
  MediaDescription media;
  std::vector<std::uint8_t> payload_types;
  std::map<std::uint8_t, RtpMap> rtpmaps;
  std::map<std::uint8_t, std::string> fmtps;
  bool has_connection = false;
  bool usable = true;
};

class Parser {
 public:
  Parser(const SdpLimits& limits, std::string& error) : limits_(limits), error_(error) {}

  bool Line(char type, std::string_view value);
  bool Finish();
  SessionDescription& session() { return session_; }

 private:
  bool Fail(std::string reason) {
    error_ = std::move(reason);
    return false;
  }
  bool StartSection(std::string_view value);
  void EndSection();
  bool Attribute(std::string_view value);

  const SdpLimits& limits_;
  std::string& error_;
  SessionDescription session_;
  std::optional<Section> section_;
  bool saw_version_ = false;
};

bool Parser::Line(char type, std::string_view value) {
  switch (type) {
    case 'v': saw_version_ = true; return true;
    case 'm': return StartSection(value);
    case 'a': return Attribute(value);
    default: break;
  }
  if (section_) {
    if (type == 'c') {
      section_->media.connection = value;
      section_->has_connection = true;
    }
    return true;
  }
  switch (type) {
    case 'o': session_.origin = value; break;
    case 's': session_.name = value; break;
    case 'i': session_.information = value; break;
    case 'c': session_.connection = value; break;
    default: break;  // t=, b=, k= and anything unknown (RFC 8866 section 5: ignore what is not understood)
  }
  return true;
}

// m=<media> <port>[/<number of ports>] <proto> <fmt> ...
bool Parser::StartSection(std::string_view value) {
  EndSection();
  if (session_.media.size() + session_.skipped_media == limits_.max_media) {
    return Fail("SDP has more than " + std::to_string(limits_.max_media) + " media sections");
  }
  section_.emplace();
  Section& section = *section_;
  std::vector<std::string_view> words;
  for (std::string_view word : SplitTrimmed(value, ' ')) {
    if (!word.empty()) words.push_back(word);
  }
  if (words.size() > limits_.max_formats + 3) {
    return Fail("SDP media line has more than " + std::to_string(limits_.max_formats) + " formats");
  }
  if (words.size() < 4) {
    section.usable = false;
    return true;
  }
  section.media.media = ToLowerAscii(words[0]);
  const std::vector<std::string_view> port = SplitTrimmed(words[1], '/');
  const std::optional<std::uint16_t> number = ParseDecimal<std::uint16_t>(port[0]);
  const std::optional<unsigned> count = port.size() == 2 ? ParseDecimal<unsigned>(port[1]) : std::optional(1u);
  section.media.proto = words[2];
  section.usable = number && count && *count > 0 && port.size() <= 2 && IsPlainRtp(words[2]);
  section.media.port = number.value_or(0);
  section.media.port_count = count.value_or(1);
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::optional<unsigned> type = ParseDecimal<unsigned>(words[i]);
    if (type && *type <= kMaxPayloadType) section.payload_types.push_back(static_cast<std::uint8_t>(*type));
  }
  return true;
}

bool Parser::Attribute(std::string_view value) {
  AttributeList& list = section_ ? section_->media.attributes : session_.attributes;
  if (list.size() == limits_.max_attributes) {
    return Fail("SDP section has more than " + std::to_string(limits_.max_attributes) + " attributes");
  }
  const std::size_t colon = value.find(':');
  const std::string_view name = TrimBlanks(value.substr(0, colon));
  const std::string_view text =
      colon == std::string_view::npos ? std::string_view() : TrimBlanks(value.substr(colon + 1));
  list.Add(std::string(name), std::string(text));

  std::string& control = section_ ? section_->media.control : session_.control;
  std::string& range = section_ ? section_->media.range : session_.range;
  if (name == "control" && control.empty()) control = text;
  if (name == "range" && range.empty()) range = text;
  if (!section_ || (name != "rtpmap" && name != "fmtp")) return true;

  const auto split = SplitPayloadType(text);
  if (!split) return true;  // a malformed rtpmap or fmtp is ignored; the payload type may still be static
  const auto [type, rest] = *split;
  if (name == "rtpmap") {
    if (std::optional<RtpMap> map = ParseRtpMap(rest)) section_->rtpmaps.emplace(type, std::move(*map));
  } else {
    section_->fmtps.emplace(type, std::string(rest));
  }
  return true;
}

void Parser::EndSection() {
  if (!section_) return;
  Section& section = *section_;
  if (!section.has_connection) section.media.connection = session_.connection;
  for (std::uint8_t type : section.payload_types) {
    if (!section.usable || section.media.Format(type) != nullptr) continue;
    RtpFormat format;
    format.payload_type = type;
    if (const auto map = section.rtpmaps.find(type); map != section.rtpmaps.end()) {
      format.encoding = map->second.encoding;
      format.clock_rate = map->second.clock_rate;
      format.channels = map->second.channels;
    } else if (const StaticPayloadType* known = FindStaticPayloadType(type)) {
      format.encoding = known->encoding;
      format.clock_rate = known->clock_rate;
      format.channels = known->channels;
      format.from_static_table = true;
    } else {
      continue;  // a dynamic payload type without a=rtpmap names no encoding
    }
    if (const auto fmtp = section.fmtps.find(type); fmtp != section.fmtps.end()) {
      format.fmtp = fmtp->second;
      format.parameters = FormatParameters(format.fmtp);
    }
    section.media.formats.push_back(std::move(format));
  }
  if (section.usable && !section.media.formats.empty()) {
    session_.media.push_back(std::move(section.media));
  } else {
    ++session_.skipped_media;
  }
  section_.reset();
}

bool Parser::Finish() {
  EndSection();
  if (!saw_version_) return Fail("not a session description: no v= line");
  return true;
}

}  // namespace

std::optional<SessionDescription> ParseSessionDescription(std::string_view text, std::string& error,
                                                          const SdpLimits& limits) {
  if (text.size() > limits.max_bytes) {
    error = "SDP of " + std::to_string(text.size()) + " bytes exceeds " + std::to_string(limits.max_bytes);
    return std::nullopt;
  }
  Parser parser(limits, error);
  std::size_t lines = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (++lines > limits.max_lines) {
      error = "SDP has more than " + std::to_string(limits.max_lines) + " lines";
      return std::nullopt;
    }
    if (line.size() > limits.max_line_bytes) {
      error = "SDP line exceeds " + std::to_string(limits.max_line_bytes) + " bytes";
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = TrimBlanks(line);
    // <type>=<value>, the type one letter (RFC 8866 section 5); anything else is not a line we can read.
    if (line.size() < 2 || line[1] != '=' || ToLowerAscii(line[0]) == ToUpperAscii(line[0])) continue;
    if (!parser.Line(line[0], TrimBlanks(line.substr(2)))) return std::nullopt;
  }
  if (!parser.Finish()) return std::nullopt;
  return std::move(parser.session());
}

}  // namespace media
