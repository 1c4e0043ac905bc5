// The tunnel's receive path: the GET's body bytes, split by the receiver, routed to the RTSP client and to
// the media subsessions registered for each interleaved channel.
#include <utility>

#include "network/tunnel/curl_transport.h"
#include "platform/media/session/media_session.h"
#include "platform/media/session/rtp_source.h"
#include "platform/media/transport/rtsp_client.h"

namespace transport {

bool CurlTransport::OnGetData(const char* data, std::size_t length) {
  receiver_.Receive(reinterpret_cast<const std::uint8_t*>(data), length);
  return false;
}

void CurlTransport::OnRtspText(const std::uint8_t* data, std::size_t length) {
  // Text that comes before the first request was sent has no one to go to.
  if (client_ != nullptr) client_->incomingDataHandler(reinterpret_cast<const char*>(data), length);
}

bool CurlTransport::IsRtcpChannel(std::uint8_t channel) const {
  // The channels the camera chose for a subsession decide; others follow the usual even/odd pairing.
  const auto found = subsessions_.find(channel);
  if (found == subsessions_.end()) return media::IsOddChannel(channel);
  return found->second->rtcpChannel() == channel && found->second->rtpChannel() != channel;
}

void CurlTransport::OnRtpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
  const auto found = subsessions_.find(channel);
  if (found == subsessions_.end()) return;
  // Held here: delivering a unit may end the session, and with it the map entry.
  const std::shared_ptr<TransportMediaSubsession> subsession = found->second;
  TransportRTPSource* source = subsession->rtpSource();
  if (source == nullptr) return;
  TransportBufferedPacket* packet = source->GetFreePacket(channel);
  if (packet == nullptr) return;
  packet->reset();
  if (packet->bufferSize() - packet->fillPosition() <= length) return;
  packet->appendData(data, static_cast<std::uint32_t>(length));
  source->TakeFilledPacket(packet);
}

void CurlTransport::OnRtcpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
  const auto found = subsessions_.find(channel);
  if (found == subsessions_.end()) return;
  const std::shared_ptr<TransportMediaSubsession> subsession = found->second;
  TransportRTCPInstance* rtcp = subsession->rtcpInstance();
  if (rtcp == nullptr) return;
  rtcp->injectReport(data, static_cast<std::uint32_t>(length), AddrInfo{});
}

bool CurlTransport::RegisterSubsession(std::shared_ptr<TransportMediaSubsession> subsession) {
  if (!subsession) return false;
  subsessions_[subsession->rtpChannel()] = subsession;
  subsessions_[subsession->rtcpChannel()] = std::move(subsession);
  return true;
}

}  // namespace transport
