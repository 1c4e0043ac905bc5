/*
 * Converts Transport values both ways. Reading splits the value at commas into choices and each
 * choice at semicolons into an id and parameters, then ApplyParameter stores each known parameter
 * in its field. A choice with an unusable id is dropped, while a malformed number only leaves its
 * field unset. FormatTransport writes the set fields back in a fixed order, whatever order they
 * were read in.
 */
#include "platform/media/rtsp/transport_header.h"

#include <cstdio>
#include <limits>

#include "platform/media/rtsp/text.h"

namespace media {
namespace {

// "a-b", or "a" alone, which RFC 2326 section 12.39 allows: the RTCP port or channel is then the next one.
std::optional<ChannelPair> ParsePair(std::string_view text, unsigned max) {
  const std::size_t dash = text.find('-');
  const std::optional<unsigned> first = ParseDecimal<unsigned>(TrimBlanks(text.substr(0, dash)));
  // "5000" alone becomes 5000-5001. For the largest unsigned value the sum wraps to 0, but the
  // range check on first still refuses it.
  std::optional<unsigned> second = first ? std::optional<unsigned>(*first + 1) : std::nullopt;
  if (dash != std::string_view::npos) second = ParseDecimal<unsigned>(TrimBlanks(text.substr(dash + 1)));
  if (!first || !second || *first > max) return std::nullopt;
  if (*second > max) {
    // With a limit of 255, "255-256" is refused but "255" alone becomes 255-255.
    if (dash != std::string_view::npos) return std::nullopt;
    second = first;  // "a" at the very top of the range has no next one
  }
  // Both numbers are at most max, which the callers keep within 16 bits, so the casts lose
  // nothing.
  return ChannelPair{static_cast<std::uint16_t>(*first), static_cast<std::uint16_t>(*second)};
}

std::optional<std::uint32_t> ParseSsrc(std::string_view text) {
  // Eight hex digits; some cameras pad with zeros, which change nothing.
  while (text.size() > 8 && text.front() == '0') text.remove_prefix(1);
  // Fewer than eight digits are accepted too; nine or more left after the zeros overflow 32 bits
  // and give nothing.
  return ParseHex<std::uint32_t>(text);
}

std::string_view Unquoted(std::string_view text) {
  // The size test keeps a lone quote from counting as both the opening and the closing one.
  return text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2) : text;
}

// Unknown names are ignored. Of a repeated name the last one decides, even when its value is
// malformed and leaves the field empty.
void ApplyParameter(std::string_view name, std::string_view value, TransportParameters& params) {
  constexpr unsigned kMaxPort = std::numeric_limits<std::uint16_t>::max();
  constexpr unsigned kMaxChannel = 255;
  if (EqualsIgnoreCase(name, "unicast")) {
    params.delivery = TransportParameters::Delivery::kUnicast;
  } else if (EqualsIgnoreCase(name, "multicast")) {
    params.delivery = TransportParameters::Delivery::kMulticast;
  } else if (EqualsIgnoreCase(name, "interleaved")) {
    params.interleaved = ParsePair(value, kMaxChannel);
  } else if (EqualsIgnoreCase(name, "client_port")) {
    params.client_port = ParsePair(value, kMaxPort);
  } else if (EqualsIgnoreCase(name, "server_port")) {
    params.server_port = ParsePair(value, kMaxPort);
  } else if (EqualsIgnoreCase(name, "port")) {
    params.port = ParsePair(value, kMaxPort);
  } else if (EqualsIgnoreCase(name, "source")) {
    params.source = Unquoted(value);
  } else if (EqualsIgnoreCase(name, "destination")) {
    params.destination = Unquoted(value);
  } else if (EqualsIgnoreCase(name, "ssrc")) {
    params.ssrc = ParseSsrc(value);
  } else if (EqualsIgnoreCase(name, "ttl")) {
    params.ttl = ParseDecimal<std::uint8_t>(value);
  } else if (EqualsIgnoreCase(name, "mode")) {
    params.mode = Unquoted(value);
  }
}

}  // namespace

std::optional<TransportParameters> ParseTransportParameters(std::string_view text) {
  const std::vector<std::string_view> parts = SplitTrimmed(text, ';');
  const std::vector<std::string_view> id = SplitTrimmed(parts.front(), '/');
  // "RTP" alone is refused here; "RTP/AVP/" is refused below, because its empty third piece is
  // neither TCP nor UDP.
  if (id.size() < 2 || id.size() > 3 || !IsToken(id[0]) || !IsToken(id[1])) return std::nullopt;
  TransportParameters params;
  params.protocol = ToUpperAscii(id[0]);
  params.profile = ToUpperAscii(id[1]);
  if (id.size() == 3) {
    // UDP leaves tcp false, as does a missing third piece, so "RTP/AVP/UDP" is written back as
    // "RTP/AVP".
    if (EqualsIgnoreCase(id[2], "TCP")) {
      params.tcp = true;
    } else if (!EqualsIgnoreCase(id[2], "UDP")) {
      return std::nullopt;
    }
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t equals = parts[i].find('=');
    // Without "=" the whole piece is the name, which is how "unicast" arrives; an empty piece has
    // an empty name and matches nothing.
    const std::string_view name = TrimBlanks(parts[i].substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view() : TrimBlanks(parts[i].substr(equals + 1));
    ApplyParameter(name, value, params);
  }
  return params;
}

std::vector<TransportParameters> ParseTransportHeader(std::string_view value) {
  std::vector<TransportParameters> choices;
  for (std::string_view text : SplitTrimmed(value, ',')) {
    if (std::optional<TransportParameters> params = ParseTransportParameters(text))
      choices.push_back(std::move(*params));
  }
  return choices;
}

namespace {

void AppendPair(std::string& out, std::string_view name, const std::optional<ChannelPair>& pair) {
  if (!pair) return;
  out += ';';
  out += name;
  out += '=' + std::to_string(pair->first) + '-' + std::to_string(pair->second);
}

void AppendText(std::string& out, std::string_view name, std::string_view value) {
  // Empty text means the parameter is not set, so no bare "source=" is written.
  if (value.empty()) return;
  out += ';';
  out += name;
  out += '=';
  out += value;
}

}  // namespace

std::string FormatTransport(const TransportParameters& params) {
  std::string out = params.protocol + '/' + params.profile;
  if (params.tcp) out += "/TCP";
  if (params.delivery == TransportParameters::Delivery::kUnicast) out += ";unicast";
  if (params.delivery == TransportParameters::Delivery::kMulticast) out += ";multicast";
  AppendPair(out, "interleaved", params.interleaved);
  AppendPair(out, "client_port", params.client_port);
  AppendPair(out, "server_port", params.server_port);
  AppendPair(out, "port", params.port);
  AppendText(out, "source", params.source);
  AppendText(out, "destination", params.destination);
  if (params.ssrc) {
    // Eight digits and the terminating zero; 0x2B4D is written as 00002B4D.
    char hex[9];
    std::snprintf(hex, sizeof(hex), "%08X", *params.ssrc);
    AppendText(out, "ssrc", hex);
  }
  // std::to_string takes the uint8_t as an int, so a ttl of 16 is written as digits, not as a
  // character.
  if (params.ttl) AppendText(out, "ttl", std::to_string(*params.ttl));
  AppendText(out, "mode", params.mode);
  return out;
}

}  // namespace media
