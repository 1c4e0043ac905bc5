// What SETUP and PLAY replies settle for the streams of a session: the interleaved channels, or the
// camera's address and ports for the UDP socket pair, and the SSRC (SETUP); where normal play time starts
// and each stream's RTP-Info (PLAY).
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAM_SETUP_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAM_SETUP_H_

#include <functional>
#include <string>

#include "platform/media/rtsp/message_reader.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/transport.h"

namespace transport {

// Takes a successful SETUP reply into the subsession; tcp: interleaved channels were asked for, else UDP
// ports. A camera may pick other interleaved channels than those asked for (RFC 2326 section 12.39 lets
// the server choose), and they are taken. Over UDP the camera is the Transport header's source, else the
// RTSP connection's peer, else the URI's host. False, with the reason in `error`, when the socket pair
// cannot take the camera's address.
bool ApplySetupReply(TransportMediaSubsession& subsession, const media::RtspMessage& reply, bool tcp,
                     const std::string& session_id, const BaseTransport& transport, std::string& error);

// Takes a successful PLAY reply into each stream of the session: the Range start (else the start asked
// for) and the stream's RTP-Info entry, found by its control URL.
void ApplyPlayReply(const MediaSession& session, const media::RtspMessage& reply, double requested_start,
                    const std::function<std::string(const MediaSubsession&)>& stream_url);

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_STREAM_SETUP_H_
