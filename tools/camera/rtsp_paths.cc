/*
 * Maps request targets to streams by comparing them with the access names in the parameter set,
 * and splits URLs for the answers. Both resolvers walk the entries in order and take the first
 * match; AddressOfParameter reads channel and stream from the parameter's name, while its value is
 * the path. Nothing is cached, so the caller must keep the parameters from changing during a call.
 */
#include "camera/rtsp_paths.h"

#include <charconv>

namespace corvane::camera_sim {
namespace {

constexpr std::string_view kScheme = "rtsp://";
constexpr std::string_view kRtspPrefix = "network_rtsp_";
constexpr std::string_view kHttpPrefix = "network_http_";
constexpr std::string_view kSuffix = "_accessname";
constexpr std::string_view kDottedAccessName = "network_accessname";  // network.accessname, setparam form
constexpr std::string_view kDefaultMjpegPath = "video.mjpg";

// Reads "<letter><decimal>" at the start of `text`.
std::optional<int> Numbered(std::string_view& text, char letter) {
  if (text.size() < 2 || text.front() != letter) return std::nullopt;
  int number = 0;
  const auto [end, status] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
  // from_chars takes a minus sign, so "s-1" parses and has to be refused here; a number too large
  // for int comes back as an error status.
  if (status != std::errc() || number < 0) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return number;
}

// The channel and stream of an access-name parameter of the protocol's prefix; none for any other parameter.
std::optional<RtspStreamAddress> AddressOfParameter(const std::string& name, std::string_view prefix) {
  const std::string form = SetparamForm(name);
  if (prefix == kRtspPrefix && form == kDottedAccessName) return RtspStreamAddress{};
  std::string_view text = form;
  if (!text.starts_with(prefix) || !text.ends_with(kSuffix)) return std::nullopt;
  text.remove_prefix(prefix.size());
  text.remove_suffix(kSuffix.size());
  RtspStreamAddress address;
  // What is left between prefix and suffix is "s<S>" or "c<C>_s<S>": "c1_s2" gives channel 1,
  // stream 2, and a plain "s2" keeps channel 0.
  if (text.starts_with("c")) {
    const auto channel = Numbered(text, 'c');
    if (!channel || !text.starts_with("_")) return std::nullopt;
    text.remove_prefix(1);
    address.channel = *channel;
  }
  const auto stream = Numbered(text, 's');
  if (!stream || !text.empty()) return std::nullopt;
  address.stream = *stream;
  return address;
}

RtspTrack TrackOf(std::string_view rest) {
  if (rest == "trackID=1") return RtspTrack::kVideo;
  if (rest == "trackID=2") return RtspTrack::kAudio;
  return RtspTrack::kNone;
}

}  // namespace

std::string_view PathOfRtspTarget(std::string_view target) {
  if (target.starts_with(kScheme)) {
    target.remove_prefix(kScheme.size());
    const std::size_t slash = target.find('/');
    // A URL that ends after the host has an empty path, which matches no access name.
    target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
  }
  target = target.substr(0, target.find('?'));
  while (target.starts_with("/")) target.remove_prefix(1);
  return target;
}

std::optional<RtspTarget> ResolveRtspTarget(std::string_view target, const ParameterSet& parameters) {
  std::string_view path = PathOfRtspTarget(target);
  while (path.ends_with("/")) path.remove_suffix(1);
  for (const ParameterSet::Entry& entry : parameters.entries()) {
    auto address = AddressOfParameter(entry.name, kRtspPrefix);
    std::string_view name = entry.value;
    while (name.starts_with("/")) name.remove_prefix(1);
    if (!address || name.empty() || !path.starts_with(name)) continue;
    const std::string_view rest = path.substr(name.size());
    const RtspTrack track = rest.starts_with("/") ? TrackOf(rest.substr(1)) : RtspTrack::kNone;
    // A matching start is not enough: with the names "live" and "live2", the path "live2" leaves
    // "2" after the first, and the search must go on to the second.
    if (!rest.empty() && track == RtspTrack::kNone) continue;
    address->access_name = name;
    return RtspTarget{std::move(*address), track};
  }
  return std::nullopt;
}

std::optional<RtspStreamAddress> ResolveMjpegPath(std::string_view path, const ParameterSet& parameters) {
  bool any = false;
  for (const ParameterSet::Entry& entry : parameters.entries()) {
    auto address = AddressOfParameter(entry.name, kHttpPrefix);
    if (!address) continue;
    // Set even when the name is empty or differs, so one HTTP access-name parameter is enough to
    // turn the default path off.
    any = true;
    std::string_view name = entry.value;
    while (name.starts_with("/")) name.remove_prefix(1);
    if (name.empty() || name != path) continue;
    address->access_name = name;
    return address;
  }
  if (any || path != kDefaultMjpegPath) return std::nullopt;
  return RtspStreamAddress{0, 0, std::string(kDefaultMjpegPath)};
}

std::string RtspUrlBase(std::string_view target, const std::string& fallback) {
  if (!target.starts_with(kScheme)) return fallback;
  // The search starts behind the scheme, whose own slashes would match first. Without a path,
  // slash is npos and the whole target is the base.
  const std::size_t slash = target.find('/', kScheme.size());
  return std::string(target.substr(0, slash));
}

}  // namespace corvane::camera_sim
