// The two UDP sockets of one RTP stream received over UDP: RTP on an even port, RTCP on the next one up
// (RFC 3550 section 11), both bound to the wildcard address of the camera's address family.
//
// The subsession opens the pair in initiate, before SETUP, which offers its ports as client_port. After the
// SETUP reply the RTSP client names the camera (SetCamera): its address (the Transport header's "source", or
// else the RTSP connection's peer) and the port its RTCP goes to (the second server_port, or the first plus
// one). Until then every datagram is dropped; afterwards only datagrams from the camera's address are read,
// whatever their port, because cameras behind port-mapping routers and some firmware send from ports other
// than those they named. Start hands RTP datagrams to the source (through its free packet) and RTCP ones to
// the RTCP instance; SendRtcp sends the receiver reports.
//
// The receive buffer of the RTP socket is asked to hold a key frame's burst. The pair watches its sockets
// with the environment's scheduler and reads at most kMaxDatagramsPerPass datagrams per socket per pass, so
// that one busy stream does not starve the others. The source and the RTCP instance must outlive the pair;
// the subsession destroys the pair first. One thread.
#ifndef CORVANE_PLATFORM_MEDIA_SESSION_UDP_SOCKET_PAIR_H_
#define CORVANE_PLATFORM_MEDIA_SESSION_UDP_SOCKET_PAIR_H_

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/media/session/rtp_source.h"

class UsageEnvironment;

namespace transport {

class UdpSocketPair {
 public:
  // What the receive buffer is asked for at least: the packets of a large key frame arriving at once.
  static constexpr std::size_t kBurstReceiveBufferBytes = std::size_t{2} * 1024 * 1024;
  static constexpr std::size_t kMaxReceiveBufferBytes = std::size_t{64} * 1024 * 1024;
  static constexpr unsigned kMaxDatagramsPerPass = 256;
  static constexpr int kMaxPortTries = 64;

  // Binds a pair of ports for the family (AF_INET or AF_INET6), the RTP socket's receive buffer asked for
  // the larger of receive_buffer_bytes (the "RBuffSize" option) and kBurstReceiveBufferBytes. Null when no
  // pair could be bound; the reason goes to the environment's text.
  static std::unique_ptr<UdpSocketPair> Open(UsageEnvironment& env, int family, std::size_t receive_buffer_bytes);
  ~UdpSocketPair();
  UdpSocketPair(const UdpSocketPair&) = delete;
  UdpSocketPair& operator=(const UdpSocketPair&) = delete;

  std::uint16_t rtpPort() const { return rtp_port_; }
  std::uint16_t rtcpPort() const { return static_cast<std::uint16_t>(rtp_port_ + 1); }
  // The RTP socket's receive buffer as the kernel reports it (SO_RCVBUF: it counts its own bookkeeping too).
  int receiveBufferBytes() const { return receive_buffer_; }

  // The camera: a numeric IPv4 or IPv6 address (no name is looked up), or a socket address whose port is
  // ignored; rtcp_port 0 when the camera named none (no receiver report is sent then). False when the
  // address cannot be read or does not suit the sockets' family.
  bool SetCamera(std::string_view numeric_address, std::uint16_t rtcp_port);
  bool SetCamera(const sockaddr* address, socklen_t length, std::uint16_t rtcp_port);

  // Starts reading the sockets.
  void Start(TransportRTPSource& source, TransportRTCPInstance& rtcp);
  // Sends one RTCP packet to the camera's RTCP port; false when nothing was sent.
  bool SendRtcp(const std::uint8_t* bytes, std::uint32_t length);

 private:
  struct Peer;
  UdpSocketPair(UsageEnvironment& env, int family, int rtp_fd, int rtcp_fd, std::uint16_t rtp_port);
  void ReadRtp();
  void ReadRtcp();
  // The length of a datagram received into the buffer from the camera; kDrained when none is waiting;
  // kDropped for one that came from elsewhere or did not fit.
  static constexpr long kDrained = -1;
  static constexpr long kDropped = -2;
  long ReceiveFromCamera(int fd, std::uint8_t* buffer, std::size_t size);

  UsageEnvironment& env_;
  int family_;
  int rtp_fd_;
  int rtcp_fd_;
  std::uint16_t rtp_port_;
  int receive_buffer_ = 0;
  std::unique_ptr<Peer> camera_;
  TransportRTPSource* source_ = nullptr;
  TransportRTCPInstance* rtcp_ = nullptr;
  std::unique_ptr<std::uint8_t[]> rtcp_buffer_;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_SESSION_UDP_SOCKET_PAIR_H_
