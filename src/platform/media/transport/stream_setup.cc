/*
 * Carries what SETUP and PLAY replies settled into the subsessions. ApplySetupReply handles one
 * stream: it stores the session id, then either takes the interleaved channels or points the UDP
 * socket pair at the camera. ApplyPlayReply handles the whole session, giving its streams one
 * common start and each its own RTP timestamp. Neither looks at the reply's status, so the caller
 * must have checked it.
 */
#include "platform/media/transport/stream_setup.h"

#include <sys/socket.h>

#include <optional>
#include <vector>

#include "platform/media/rtsp/range_header.h"
#include "platform/media/rtsp/rtp_info_header.h"
#include "platform/media/rtsp/text.h"
#include "platform/media/rtsp/transport_header.h"
#include "platform/media/session/udp_socket_pair.h"
#include "platform/media/transport/rtsp_reply.h"
#include "platform/media/transport/socket_transport.h"

namespace transport {
namespace {

// Where the camera's RTCP comes from: the second server port, or the first plus one (RFC 3550 section 11).
std::uint16_t RtcpPortOf(const media::TransportParameters& confirmed) {
  // 0 means that the reply named no server port. Ports 6970-6971 give 6971, and so does 6970
  // alone.
  if (!confirmed.server_port) return 0;
  if (confirmed.server_port->second != 0) return confirmed.server_port->second;
  return static_cast<std::uint16_t>(confirmed.server_port->first + 1);
}

bool SetCamera(UdpSocketPair& pair, const media::TransportParameters& confirmed, const BaseTransport& transport,
               std::string& error) {
  const std::uint16_t rtcp_port = RtcpPortOf(confirmed);
  // A source named in the reply is final: if it cannot be used, the setup fails without trying the
  // peer or the URI.
  if (!confirmed.source.empty()) {
    if (pair.SetCamera(confirmed.source, rtcp_port)) return true;
    error = "SETUP: the camera's source address \"" + media::Printable(confirmed.source) + "\" cannot be used";
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  // Only a SocketTransport can tell its peer's address. For other transports, or when the peer is
  // unknown or not accepted, the URI's host is tried.
  const auto* sockets = dynamic_cast<const SocketTransport*>(&transport);
  if (sockets != nullptr && sockets->CameraAddress(peer, peer_length) &&
      pair.SetCamera(reinterpret_cast<const sockaddr*>(&peer), peer_length, rtcp_port)) {
    return true;
  }
  const ContentStreamUri* uri = transport.GetUri();
  if (uri != nullptr && pair.SetCamera(uri->host, rtcp_port)) return true;
  error = "SETUP: the camera's address is not known for its UDP packets";
  return false;
}

}  // namespace

bool ApplySetupReply(TransportMediaSubsession& subsession, const media::RtspMessage& reply, bool tcp,
                     const std::string& session_id, const BaseTransport& transport, std::string& error) {
  // Stored before any return, so the id is kept even when the rest of the reply settles nothing or
  // fails.
  subsession.SetSessionId(session_id);
  const std::optional<media::TransportParameters> confirmed = media::ConfirmedTransport(reply, tcp);
  if (!confirmed) return true;  // nothing confirmed: what was asked for stands
  if (confirmed->ssrc) subsession.SetSsrc(*confirmed->ssrc);
  if (tcp) {
    // Without this parameter the subsession keeps its channels. RegisterSubsession takes its keys
    // from them, so packets on changed channels reach the subsession only if it is registered
    // after this.
    if (confirmed->interleaved) {
      subsession.SetInterleavedChannels(confirmed->interleaved->first, confirmed->interleaved->second);
    }
    return true;
  }
  UdpSocketPair* pair = subsession.udpSocketPair();
  return pair == nullptr || SetCamera(*pair, *confirmed, transport, error);
}

void ApplyPlayReply(const MediaSession& session, const media::RtspMessage& reply, double requested_start,
                    const std::function<std::string(const MediaSubsession&)>& stream_url) {
  // Stands when the Range header is missing, cannot be parsed or has no start. If 0 was requested
  // and the reply says "npt=12.5-", 12.5 is used.
  double start = requested_start;
  if (const std::string* range = reply.headers.Find("Range")) {
    if (const std::optional<media::NptRange> npt = media::ParseNptRange(*range); npt && npt->start) start = *npt->start;
  }
  std::vector<media::RtpInfoEntry> entries;
  if (const std::string* info = reply.headers.Find("RTP-Info")) entries = media::ParseRtpInfoHeader(*info);
  // Collected first because the position rule needs the total count; subsessions of another type
  // take no position.
  std::vector<TransportMediaSubsession*> streams;
  MediaSubsessionIterator iterator(session);
  while (MediaSubsession* subsession = iterator.next()) {
    if (auto* stream = dynamic_cast<TransportMediaSubsession*>(subsession)) streams.push_back(stream);
  }
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const media::RtpInfoEntry* entry =
        media::FindRtpInfoEntry(entries, stream_url(*streams[i]), streams[i]->controlPath(), i, streams.size());
    // A stream without an entry still gets the start, just no timestamp.
    streams[i]->SetPlayInfo(start, entry != nullptr ? entry->rtptime : std::nullopt);
  }
}

}  // namespace transport
