#include "network/uri/ko_content_stream_uri.h"

#include <strings.h>

#include <string_view>

namespace transport {
namespace {

constexpr std::uint16_t kDefaultRtspPort = 554;
constexpr std::uint16_t kDefaultHttpPort = 80;
constexpr std::uint16_t kDefaultHttpsPort = 443;

struct SchemeText {
  std::string_view text;
  KoContentStreamUri::Scheme scheme;
};

constexpr SchemeText kSchemeTexts[] = {
    {"rtsp", KoContentStreamUri::kSchemeRtsp},      {"rtspu", KoContentStreamUri::kSchemeRtspUdp},
    {"udp", KoContentStreamUri::kSchemeRtspUdp},    {"rtspt", KoContentStreamUri::kSchemeRtspTcp},
    {"tcp", KoContentStreamUri::kSchemeRtspTcp},    {"http", KoContentStreamUri::kSchemeHttp},
    {"rtsph", KoContentStreamUri::kSchemeRtspHttp}, {"rtsphs", KoContentStreamUri::kSchemeRtspHttps},
};

// The name of a named scheme, or null.
const char* NamedScheme(KoContentStreamUri::Scheme scheme) {
  switch (scheme) {
    case KoContentStreamUri::kSchemeRtsp: return "rtsp";
    case KoContentStreamUri::kSchemeRtspUdp: return "rtspu";
    case KoContentStreamUri::kSchemeRtspTcp: return "rtspt";
    case KoContentStreamUri::kSchemeHttp: return "http";
    case KoContentStreamUri::kSchemeRtspHttp: return "rtsph";
    case KoContentStreamUri::kSchemeRtspHttps: return "rtsphs";
    default: return nullptr;
  }
}

}  // namespace

KoContentStreamUri::KoContentStreamUri() {
  ContentStreamUri::Clear();
  port_override = 0;
  embed_port = 0;
  embed_credentials = 0;
}

void KoContentStreamUri::Clear() {
  const std::uint8_t keep_credentials = embed_credentials;
  ContentStreamUri::Clear();
  port_override = 0;
  embed_port = 0;
  embed_credentials = keep_credentials;
}

KoContentStreamUri::Scheme KoContentStreamUri::SchemeFromText(const std::string& text) {
  for (const SchemeText& entry : kSchemeTexts) {
    if (entry.text == text) return entry.scheme;
  }
  return kSchemeUnknown;
}

const char* KoContentStreamUri::SchemeNameOf(const Scheme& scheme) {
  const char* name = NamedScheme(scheme);
  return name != nullptr ? name : "rtsphs";
}

void KoContentStreamUri::SchemeToText(const Scheme& scheme, std::string& out) {
  if (const char* name = NamedScheme(scheme)) out = name;
}

const char* KoContentStreamUri::SchemeName(const Scheme& scheme) const {
  const Scheme copy = scheme;
  return SchemeNameOf(copy);
}

KoContentStreamUri::Scheme KoContentStreamUri::SchemeOf(const std::string& text) const { return SchemeFromText(text); }

std::uint16_t KoContentStreamUri::EffectivePort(std::uint16_t given) const {
  if (port_override != 0) return port_override;
  if (given != 0) return given;
  return IsSecure() ? kDefaultHttpsPort : kDefaultHttpPort;
}

std::string KoContentStreamUri::ToString() const {
  std::string text = scheme + "://";
  if (embed_credentials != 0) text += user + ":" + password + "@";
  text += host;
  const std::string default_port = ":" + std::to_string(kDefaultRtspPort);
  if (IsHttpTunnel()) {
    // A tunnel shows its port only on request, whatever the port is.
    if (embed_port != 0) text += port_override == 0 ? default_port : ":" + std::to_string(port_override);
  } else if (port_text == "0") {
    if (embed_port != 0) text += default_port;
  } else if (port_text != "554" && port_text != "80") {
    text += ":" + port_text;
  }
  if (!path.empty()) text += "/" + path;
  return text;
}

bool ContentStreamFragmentUri::GetBoolOption(const std::string& name, bool& value) const {
  value = false;
  const auto found = query.find(name);
  if (found == query.end()) return false;
  const std::string& option = found->second;
  value = option == "1" || strcasecmp(option.c_str(), "true") == 0 || strcasecmp(option.c_str(), "on") == 0;
  return true;
}

}  // namespace transport
