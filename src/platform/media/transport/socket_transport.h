// What the two socket transports share: RTSP over one TCP connection to the camera (RFC 2326 section 10.12),
// the connection's status reports, and the receive path that splits the connection's bytes into RTSP text for
// the client and interleaved RTP and RTCP for the subsessions registered under their channels.
//
// Reports (error callback, then status callback; both from the scheduler, never from inside a call):
//   connected                  status (kConnected, kNoError)
//   connect refused            error (-ECONNREFUSED, "Connection refused"), status (kConnectionFailed, kRefused)
//   unreachable, or no answer  error (-errno, its text; -ETIMEDOUT after 10 s), status (kConnectionFailed,
//                              kUnreachable)
//   a name that does not       error (-EHOSTUNREACH, "Cannot resolve <host>: <reason>"), status
//   resolve                    (kConnectionFailed, kUnreachable)
//   closed by the camera       error (-ECONNRESET, "Connection closed by the camera"), status
//                              (kConnectionFailed, kClosed)
//   read or write error        error (-errno, its text), status (kConnectionFailed, kClosed)
//   a camera that stops        error (-ENOBUFS, "Send queue overflow: ..."), status (kConnectionFailed, kClosed)
//   reading our requests
// Codes are negative errno values: this layer stands below the plug-in's own error codes. After a report the
// connection is gone; the next Open makes a new one. Nothing is reported once the transport is destroyed.
//
// States: kStateNotOpened before Open and after a reset or a close, kStateOpening while connecting,
// kStateConnected, kStateRefused after a connect that failed.
//
// The transport may be reset or destroyed from inside any callback it makes, the client's reply handlers
// included: the rest of the bytes received are then dropped.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_SOCKET_TRANSPORT_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_SOCKET_TRANSPORT_H_

#include <cstdint>
#include <map>
#include <memory>

#include "platform/media/transport/rtsp_connection.h"
#include "platform/media/transport/transport.h"

namespace transport {

class SocketTransport : public BaseTransport, private media::RtspConnection::Listener {
 public:
  // Options read: "IP" ("V4" or "V6": the address family tried first for a host name) and "RBuffSize" (the
  // floor of the socket's receive buffer, in bytes).
  SocketTransport(UsageEnvironment& env, const ContentStreamUri& uri, const Authenticator& authenticator,
                  std::shared_ptr<Options> options, ErrorCallback on_error, StatusCallback on_status);
  ~SocketTransport() override;

  // Connects to the URI's host and port (554 when it names none). Does nothing while a connection is open.
  // -1 when the attempt failed at once (the callbacks still report it); else 0.
  int Open() override;
  // Queues the request; it goes out once connected. The client receives the reply text. 0 when there is no
  // open connection (before Open, after a failure) or the send queue overflowed.
  int SendRtspRequest(const char* bytes, std::size_t length, TransportRTSPClient* client) override;
  // Replaces whatever was registered under the subsession's RTP and RTCP channels.
  bool RegisterSubsession(std::shared_ptr<TransportMediaSubsession> subsession) override;
  // Closes the connection; the registered subsessions stay.
  void ResetTransport() override;
  int GetState() const override { return state_; }
  const ContentStreamUri* GetUri() const override { return &uri_; }
  bool IsTunnelled() const override { return false; }
  bool IsSecure() const override { return false; }
  bool SupportsBackchannel() const override { return false; }

  // The address the connection reached: where the camera's UDP packets must come from. False while not
  // connected.
  bool CameraAddress(sockaddr_storage& address, socklen_t& length) const {
    return connection_ && connection_->PeerAddress(address, length);
  }
  // The connection, for tests and diagnostics; null before Open and after a reset.
  const media::RtspConnection* connection() const { return connection_.get(); }

 protected:
  // Queues one interleaved frame, '$', channel, 16-bit length, packet. False when it cannot go.
  bool SendFrame(const std::uint8_t* packet, std::uint32_t length, std::uint8_t channel);

 private:
  void OnConnected(media::RtspConnection& connection) override;
  std::size_t OnReceived(media::RtspConnection& connection, std::span<const std::uint8_t> bytes) override;
  void OnFailed(media::RtspConnection& connection, const media::ConnectionFailure& failure) override;

  void OnRtspText(const std::uint8_t* data, std::size_t length);
  void OnRtpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length);
  void OnRtcpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length);
  bool IsRtcpChannel(std::uint8_t channel) const;
  TransportMediaSubsession* Subsession(std::uint8_t channel) const;
  void ReleaseConnection();

  ContentStreamUri uri_;
  media::RtspConnection::Endpoint endpoint_;
  std::shared_ptr<media::RtspConnection> connection_;
  std::map<std::uint32_t, std::shared_ptr<TransportMediaSubsession>> subsessions_;
  int state_ = kStateNotOpened;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_SOCKET_TRANSPORT_H_
