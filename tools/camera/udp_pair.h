// The two UDP sockets of one RTP stream sent over UDP: RTP on an even port and RTCP on the port above, on
// the RTSP service's address (RFC 3550 section 11). The camera sends RTP to the client's RTP port and
// reads nothing: a client's RTCP reports are left to the socket, which drops them when full.
//
// Owned by the session of the stream; the destructor closes both sockets.
#ifndef CORVANE_TOOLS_CAMERA_UDP_PAIR_H_
#define CORVANE_TOOLS_CAMERA_UDP_PAIR_H_

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::camera_sim {

class UdpPair {
 public:
  // Sockets on a free even port and the one above, at that IPv4 address; none, with a reason, otherwise.
  static std::unique_ptr<UdpPair> Open(const std::string& address, std::string* error);
  ~UdpPair();
  UdpPair(const UdpPair&) = delete;
  UdpPair& operator=(const UdpPair&) = delete;

  std::uint16_t rtp_port() const { return rtp_port_; }
  std::uint16_t rtcp_port() const { return static_cast<std::uint16_t>(rtp_port_ + 1); }

  // RTP goes to that host's port.
  void SetDestination(const in_addr& host, std::uint16_t rtp_port);
  // Sends without waiting; a packet that the socket cannot take now is lost, as on a busy network.
  void Send(std::string_view packet) const;

 private:
  UdpPair() = default;

  int rtp_ = -1;
  int rtcp_ = -1;
  std::uint16_t rtp_port_ = 0;
  sockaddr_in destination_{};
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_UDP_PAIR_H_
