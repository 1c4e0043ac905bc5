// The Transport header (RFC 2326 section 12.39): how a stream's packets travel, asked for in SETUP and
// confirmed (with the server's choices filled in) in its reply.
//
//   Transport: RTP/AVP/TCP;unicast;interleaved=0-1
//   Transport: RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971;source=192.0.2.7;ssrc=1A2B3C4D
//
// A header may list several comma-separated transport choices; each is "protocol/profile[/lower]" and ";"-separated
// parameters. Parameter names are compared without case. A parameter with a malformed value is ignored
// (as if absent), so the caller decides whether it can do without it.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_TRANSPORT_HEADER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_TRANSPORT_HEADER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// A pair of ports or interleaved channels: RTP on the first, RTCP on the second.
struct ChannelPair {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  bool operator==(const ChannelPair&) const = default;
};

struct TransportParameters {
  enum class Delivery { kUnspecified, kUnicast, kMulticast };

  std::string protocol = "RTP";
  std::string profile = "AVP";
  bool tcp = false;  // lower transport TCP ("RTP/AVP/TCP"); UDP otherwise
  Delivery delivery = Delivery::kUnspecified;
  std::optional<ChannelPair> interleaved;  // channels 0-255
  std::optional<ChannelPair> client_port;
  std::optional<ChannelPair> server_port;
  std::optional<ChannelPair> port;  // multicast
  std::string source;
  std::string destination;
  std::optional<std::uint32_t> ssrc;
  std::optional<std::uint8_t> ttl;
  std::string mode;
};

// One params; nothing when its transport id is not "protocol/profile[/TCP|/UDP]".
std::optional<TransportParameters> ParseTransportParameters(std::string_view text);
// Every well-formed params of a header value, in order.
std::vector<TransportParameters> ParseTransportHeader(std::string_view value);

// The header value for a SETUP request: the transport id, the delivery, then the parameters that are set.
std::string FormatTransport(const TransportParameters& params);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_TRANSPORT_HEADER_H_
