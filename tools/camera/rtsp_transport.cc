/*
 * Finds the first servable offer in a Transport header by cutting it at commas, each offer at
 * semicolons and each parameter at its equals sign. A bad number or a missing part turns down that
 * offer alone, and ChooseTransport goes on to the next.
 */
#include "camera/rtsp_transport.h"

#include <charconv>
#include <string>

namespace corvane::camera_sim {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return upper;
}

// Takes decimal digits and nothing else: from_chars accepts no leading space or sign here, and the
// check of `end` refuses a tail as in "12x".
std::optional<unsigned> Number(std::string_view text, unsigned maximum) {
  unsigned value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size() || value > maximum) {
    return std::nullopt;
  }
  return value;
}

// "a" or "a-b"; b is a + 1 when it is not given.
std::optional<std::pair<unsigned, unsigned>> Range(std::string_view text, unsigned maximum) {
  const std::size_t dash = text.find('-');
  const auto first = Number(text.substr(0, dash), maximum);
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) {
    // The number above must fit as well: with a maximum of 255, "254" gives 254 and 255, but "255"
    // is refused.
    if (*first == maximum) return std::nullopt;
    return std::pair{*first, *first + 1};
  }
  const auto second = Number(text.substr(dash + 1), maximum);
  if (!second) return std::nullopt;
  return std::pair{*first, *second};
}

std::optional<RequestedTransport> ReadOneTransport(std::string_view offer) {
  RequestedTransport transport;
  bool first = true;
  bool ports_given = false;
  while (!offer.empty()) {
    const std::size_t end = offer.find(';');
    const std::string_view part = Trim(offer.substr(0, end));
    // The last part is removed by its size, because npos + 1 wraps to 0 and the loop would never
    // end.
    offer.remove_prefix(end == std::string_view::npos ? offer.size() : end + 1);
    if (first) {
      const std::string protocol = Upper(part);
      if (protocol == "RTP/AVP/TCP") {
        transport.interleaved = true;
      } else if (protocol != "RTP/AVP" && protocol != "RTP/AVP/UDP") {
        return std::nullopt;
      }
      first = false;
      continue;
    }
    const std::size_t equals = part.find('=');
    const std::string_view name = part.substr(0, equals);
    // A parameter without "=", such as unicast, has an empty value. Names not handled below are
    // passed over.
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1);
    if (name == "multicast") return std::nullopt;
    if (name == "interleaved") {
      const auto channels = Range(value, 255);
      if (!channels) return std::nullopt;
      transport.rtp_channel = static_cast<std::uint8_t>(channels->first);
      transport.rtcp_channel = static_cast<std::uint8_t>(channels->second);
      transport.channels_given = true;
    } else if (name == "client_port") {
      const auto ports = Range(value, 65535);
      if (!ports || ports->first == 0) return std::nullopt;
      transport.client_rtp_port = static_cast<std::uint16_t>(ports->first);
      transport.client_rtcp_port = static_cast<std::uint16_t>(ports->second);
      ports_given = true;
    }
  }
  // `first` is still set when the offer was empty. An interleaved offer may omit its channels and
  // then keeps 0 and 1 with `channels_given` unset, but UDP without ports has nowhere to send.
  if (first || (!transport.interleaved && !ports_given)) return std::nullopt;
  return transport;
}

}  // namespace

std::optional<RequestedTransport> ChooseTransport(std::string_view header) {
  while (!header.empty()) {
    const std::size_t end = header.find(',');
    if (auto transport = ReadOneTransport(header.substr(0, end))) return transport;
    header.remove_prefix(end == std::string_view::npos ? header.size() : end + 1);
  }
  return std::nullopt;
}

}  // namespace corvane::camera_sim
