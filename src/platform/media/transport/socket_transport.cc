/*
 * Drives one RTSP connection as its listener and routes what arrives on it. Open makes the
 * connection, OnConnected and OnFailed move the state, and OnReceived hands text to the client of
 * the latest request and packets to the subsession registered under their channel. A reset drops
 * the client and the connection but keeps the channel map. Callbacks may destroy the transport, so
 * code that runs after one relies on a handle taken beforehand.
 */
#include "platform/media/transport/socket_transport.h"

#include <climits>
#include <string>
#include <utility>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/rtp/deinterleave.h"
#include "platform/media/session/media_session.h"
#include "platform/media/session/rtp_source.h"
#include "platform/media/transport/rtsp_client.h"

namespace transport {
namespace {

constexpr std::uint16_t kDefaultRtspPort = 554;
constexpr std::uint32_t kMaxFramePacketBytes = 0xFFFF;

int PreferredFamily(const Options& options) {
  std::pair<std::string, std::string> found;
  // The match is exact: a missing option or another spelling, such as "v4", leaves the family
  // open.
  if (!options.Find("IP", found)) return AF_UNSPEC;
  if (found.second == "V4") return AF_INET;
  if (found.second == "V6") return AF_INET6;
  return AF_UNSPEC;
}

}  // namespace

SocketTransport::SocketTransport(UsageEnvironment& env, const ContentStreamUri& uri, const Authenticator& authenticator,
                                 std::shared_ptr<Options> options, ErrorCallback on_error, StatusCallback on_status)
    : BaseTransport(env, authenticator, std::move(options), std::move(on_error), std::move(on_status)), uri_(uri) {
  endpoint_.host = uri_.host;
  endpoint_.port = uri_.EffectivePort(kDefaultRtspPort);
  // The options parameter has been moved from by now and hides the accessor of the same name,
  // hence the qualified call. The base has already replaced null options with an empty set.
  endpoint_.preferred_family = PreferredFamily(BaseTransport::options());
  endpoint_.receive_buffer_bytes = ReceiveBufferFloor(BaseTransport::options());
}

SocketTransport::~SocketTransport() { ReleaseConnection(); }

int SocketTransport::Open() {
  if (connection_ && connection_->open()) return 0;
  // A failed connection is no longer open but is still held here, so it is detached before a new
  // one takes its place.
  ReleaseConnection();
  state_ = kStateOpening;
  connection_ = media::RtspConnection::Open(envir().taskScheduler(), *this, endpoint_);
  // On -1 the state stays kStateOpening until OnFailed sets it.
  return connection_->open() ? 0 : -1;
}

int SocketTransport::SendRtspRequest(const char* bytes, std::size_t length, TransportRTSPClient* client) {
  // The client is recorded even when nothing can be sent, and it replaces the previous one, so
  // reply text goes to the latest caller.
  client_ = client;
  // The count is returned as an int, which sets the upper limit. A request is reported as taken
  // whole or not at all.
  if (bytes == nullptr || length == 0 || length > INT_MAX || !connection_ || !connection_->open()) return 0;
  const std::span<const std::uint8_t> request(reinterpret_cast<const std::uint8_t*>(bytes), length);
  return connection_->Send(request) ? static_cast<int>(length) : 0;
}

bool SocketTransport::RegisterSubsession(std::shared_ptr<TransportMediaSubsession> subsession) {
  if (!subsession) return false;
  // Both channels share one subsession: with 0 and 1, two map entries own it. The first assignment
  // must copy, because the pointer is still needed for the second. Keys are read at this moment,
  // and entries under a subsession's earlier channels stay until replaced.
  subsessions_[subsession->rtpChannel()] = subsession;
  subsessions_[subsession->rtcpChannel()] = std::move(subsession);
  return true;
}

void SocketTransport::ResetTransport() {
  BaseTransport::ResetTransport();
  ReleaseConnection();
  state_ = kStateNotOpened;
}

bool SocketTransport::SendFrame(const std::uint8_t* packet, std::uint32_t length, std::uint8_t channel) {
  // The frame's length field has 16 bits, so this limit keeps the cast below from cutting the
  // length.
  if (packet == nullptr || length > kMaxFramePacketBytes || !connection_ || !connection_->open()) return false;
  // Header and packet go in one call, so no request can be queued between them. For 300 bytes on
  // channel 2 the header is '$', 2, 0x01, 0x2C.
  return connection_->Send(media::InterleavedFrameHeader(channel, static_cast<std::uint16_t>(length)),
                           {packet, length});
}

void SocketTransport::OnConnected(media::RtspConnection&) {
  // The state is set first so that the callback sees it through GetState. The report comes last
  // because the callback may destroy this object.
  state_ = kStateConnected;
  ReportStatus(kConnected, kNoError);
}

std::size_t SocketTransport::OnReceived(media::RtspConnection& connection, std::span<const std::uint8_t> bytes) {
  // A callback below may reset or destroy this transport, which detaches the connection: every later piece
  // is then dropped without touching the transport.
  const auto live = [from = &connection] { return from->attached(); };
  const std::uint8_t* tail = media::RtpDeInterleave(
      bytes.data(), bytes.data() + bytes.size(),
      [this, live](const std::uint8_t* data, std::size_t length) {
        if (live()) OnRtspText(data, length);
      },
      [this, live](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
        if (live()) OnRtcpPacket(channel, data, length);
      },
      [this, live](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
        if (live()) OnRtpPacket(channel, data, length);
      },
      [this, live](std::uint8_t channel) { return live() ? IsRtcpChannel(channel) : media::IsOddChannel(channel); });
  // The count covers the bytes before the tail: a tail 1460 bytes in gives 1460. Only locals are
  // read here, since the transport may be gone.
  return static_cast<std::size_t>(tail - bytes.data());
}

void SocketTransport::OnFailed(media::RtspConnection&, const media::ConnectionFailure& failure) {
  state_ = failure.reason == kClosed ? kStateNotOpened : kStateRefused;
  // This expires when the transport is destroyed, which the error callback may do; without the
  // check, the status report would run on a dead object. A mere reset does not expire it, so the
  // status still follows.
  const std::weak_ptr<void> alive = alive_;
  NotifyError(failure.code, failure.text);
  if (alive.expired()) return;
  ReportStatus(kConnectionFailed, failure.reason);
}

// Text before the first request, or after its client was closed (DetachClient), has nobody to go to.
void SocketTransport::OnRtspText(const std::uint8_t* data, std::size_t length) {
  if (client_ == nullptr) return;
  client_->incomingDataHandler(reinterpret_cast<const char*>(data), length);
}

// The packet is read where it lies in the connection's buffer. One that would fill a packet buffer to the
// brim is dropped, as the other transports drop it.
void SocketTransport::OnRtpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
  TransportMediaSubsession* subsession = Subsession(channel);
  TransportRTPSource* source = subsession != nullptr ? subsession->rtpSource() : nullptr;
  if (source == nullptr || length >= TransportBufferedPacket::kBufferSize) return;
  source->TakePacketBytes({data, length});
}

void SocketTransport::OnRtcpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
  TransportMediaSubsession* subsession = Subsession(channel);
  TransportRTCPInstance* rtcp = subsession != nullptr ? subsession->rtcpInstance() : nullptr;
  if (rtcp != nullptr) rtcp->injectReport(data, static_cast<std::uint32_t>(length), AddrInfo{});
}

// A registered channel is what its subsession set it up as; other channels follow the odd-is-RTCP rule.
bool SocketTransport::IsRtcpChannel(std::uint8_t channel) const {
  const TransportMediaSubsession* subsession = Subsession(channel);
  if (subsession == nullptr) return media::IsOddChannel(channel);
  // A subsession with RTP on 1 and RTCP on 0 gets channel 0 as RTCP although it is even. If both
  // numbers are equal, the channel counts as RTP.
  return channel == subsession->rtcpChannel() && channel != subsession->rtpChannel();
}

TransportMediaSubsession* SocketTransport::Subsession(std::uint8_t channel) const {
  // Indexing with [] would insert an empty entry for every unknown channel; find leaves the map as
  // it is.
  const auto entry = subsessions_.find(channel);
  return entry != subsessions_.end() ? entry->second.get() : nullptr;
}

void SocketTransport::ReleaseConnection() {
  if (!connection_) return;
  // The pointer is shared, so dropping it need not end the connection. Detach comes first to cut
  // the connection off from this listener.
  connection_->Detach();
  connection_.reset();
}

}  // namespace transport
