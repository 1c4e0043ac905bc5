/*
 * Sends media packets through the RTSP connection itself, by way of SendFrame, and so reports TCP
 * streaming whatever the connection's state.
 */
#include "platform/media/transport/streamsock_transport.h"

namespace transport {

const char* StreamsockTransport::GetName() const { return "StreamsockTransport"; }

bool StreamsockTransport::SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) {
  return SendFrame(bytes, length, channel);
}

bool StreamsockTransport::StreamUsingTcp() const { return true; }

}  // namespace transport
