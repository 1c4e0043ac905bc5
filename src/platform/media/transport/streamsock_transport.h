// RTSP and its media in one TCP connection: RTP and RTCP arrive interleaved with the replies, and the
// client's RTCP goes back the same way (RFC 2326 section 10.12). For rtsp:// stream URIs.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAMSOCK_TRANSPORT_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAMSOCK_TRANSPORT_H_

#include "platform/media/transport/socket_transport.h"

namespace transport {

class StreamsockTransport final : public SocketTransport {
 public:
  using SocketTransport::SocketTransport;

  const char* GetName() const override;
  // Queues the packet as one interleaved frame; false for a packet over 65535 bytes or without a connection.
  bool SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) override;
  bool StreamUsingTcp() const override;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAMSOCK_TRANSPORT_H_
