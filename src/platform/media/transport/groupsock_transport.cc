/*
 * Declares that this transport carries no interleaved media: sending such a frame fails and
 * streaming over TCP is denied.
 */
#include "platform/media/transport/groupsock_transport.h"

namespace transport {

const char* GroupsockTransport::GetName() const { return "GroupsockTransport"; }

bool GroupsockTransport::SendInterleaved(const std::uint8_t*, std::uint32_t, std::uint8_t) { return false; }

bool GroupsockTransport::StreamUsingTcp() const { return false; }

}  // namespace transport
