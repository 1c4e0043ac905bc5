// The parts of a stream address that a transport connects to. The plug-in's own stream URIs derive from it.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_CONTENT_STREAM_URI_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_CONTENT_STREAM_URI_H_

#include <cstdint>
#include <string>

namespace transport {

class ContentStreamUri {
 public:
  virtual ~ContentStreamUri() = default;
  virtual void Clear() { *this = ContentStreamUri(); }

  std::string scheme;
  std::string host;
  std::string user;
  std::string password;
  std::string port_text;
  std::string path;
  std::uint16_t port = 0;
  std::uint32_t scheme_type = 0;
  std::uint8_t flags = 0;
  std::uint16_t port_override = 0;  // 0: none
  std::uint8_t embed_port = 0;
  std::uint8_t embed_credentials = 0;

  // The port to connect to: the override, else the port text, else the numeric port, else fallback.
  std::uint16_t EffectivePort(std::uint16_t fallback) const;
  // "rtsp://host:port/path", the form that RTSP requests carry (no credentials).
  std::string RtspUrl(std::uint16_t default_port = 554) const;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_CONTENT_STREAM_URI_H_
