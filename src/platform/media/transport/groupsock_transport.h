// RTSP over TCP, its media over UDP: each subsession receives its RTP and RTCP on a UDP port pair of its own
// and sends its RTCP from there, so this transport carries RTSP only. For rtspu:// stream URIs.
//
// A camera that sends interleaved frames anyway is served as over the stream transport: frames on a
// registered channel reach their subsession, others are dropped.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_GROUPSOCK_TRANSPORT_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_GROUPSOCK_TRANSPORT_H_

#include "platform/media/transport/socket_transport.h"

namespace transport {

class GroupsockTransport final : public SocketTransport {
 public:
  using SocketTransport::SocketTransport;

  const char* GetName() const override;
  // RTCP leaves through the subsession's own UDP socket: nothing is sent here.
  bool SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) override;
  bool StreamUsingTcp() const override;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_GROUPSOCK_TRANSPORT_H_
