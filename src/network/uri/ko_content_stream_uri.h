// The plug-in's stream URIs over the transport layer's ContentStreamUri.
//
// KoContentStreamUri adds the scheme enumeration with its names in both directions, the classification of
// schemes (secure, HTTP tunnel, TCP) and the URI's text form. ContentStreamFragmentUri adds the URI's query
// options. The RTSP session layer fills the fields; the curl transport keeps a copy. Plain values.
#ifndef CORVANE_NETWORK_URI_KO_CONTENT_STREAM_URI_H_
#define CORVANE_NETWORK_URI_KO_CONTENT_STREAM_URI_H_

#include <cstdint>
#include <map>
#include <string>

#include "platform/media/transport/content_stream_uri.h"

namespace transport {

class KoContentStreamUri : public ContentStreamUri {
 public:
  // The values of scheme_type.
  enum Scheme : std::uint32_t {
    kSchemeUnknown = 0,
    kSchemeRtsp = 1,
    kSchemeRtspUdp = 2,
    kSchemeRtspTcp = 3,
    kSchemeHttp = 4,
    kSchemeUnnamed = 5,
    kSchemeRtspHttp = 6,   // RTSP tunnelled in HTTP
    kSchemeRtspHttps = 7,  // RTSP tunnelled in HTTPS
  };

  KoContentStreamUri();
  ~KoContentStreamUri() override = default;

  virtual const char* SchemeName(const Scheme& scheme) const;
  virtual Scheme SchemeOf(const std::string& text) const;
  // The URI as text: scheme "://", credentials when embed_credentials is set, host, port part, "/" path.
  virtual std::string ToString() const;
  virtual std::uint8_t GetFlag() const { return flags; }
  virtual bool IsSecure() const { return scheme_type == kSchemeRtspHttps; }
  virtual bool IsHttpTunnel() const { return scheme_type == kSchemeRtspHttp || scheme_type == kSchemeRtspHttps; }
  virtual bool UsesTcp() const { return scheme_type == kSchemeRtspTcp || IsHttpTunnel(); }
  // The base's reset, then no port override and embed_port 0; embed_credentials is kept.
  void Clear() override;

  // "rtsp", "rtspu" or "udp", "rtspt" or "tcp", "http", "rtsph", "rtsphs" (exact case); any other text is
  // kSchemeUnknown.
  static Scheme SchemeFromText(const std::string& text);
  // The name of each scheme; kSchemeUnknown and kSchemeUnnamed are named "rtsphs".
  static const char* SchemeNameOf(const Scheme& scheme);
  // Writes the name of a named scheme into `out`; leaves `out` alone for kSchemeUnknown and kSchemeUnnamed.
  static void SchemeToText(const Scheme& scheme, std::string& out);

  // The port override, else `given`, else 443 for a secure scheme and 80 otherwise. Unlike the base's
  // EffectivePort it does not read the port text.
  std::uint16_t EffectivePort(std::uint16_t given) const;
};

class ContentStreamFragmentUri : public KoContentStreamUri {
 public:
  ~ContentStreamFragmentUri() override = default;

  // Whether the query has the option; `value` is true when the option is "1", or "true" or "on" in any
  // letter case, and false otherwise (and when the option is absent).
  bool GetBoolOption(const std::string& name, bool& value) const;

  // The URI's query options, filled by the creator.
  std::map<std::string, std::string> query;
};

}  // namespace transport

#endif  // CORVANE_NETWORK_URI_KO_CONTENT_STREAM_URI_H_
