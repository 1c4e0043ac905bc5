/*
 * Binds two neighbouring UDP sockets by letting the kernel choose a port and keeping it only if it
 * is even and the next one is free too. A pair leaves Open complete or not at all, and from then
 * on owns both descriptors. SetDestination must come before Send, which passes the stored
 * destination as it stands.
 */
#include "camera/udp_pair.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::camera_sim {
namespace {

constexpr int kAttempts = 64;  // free even ports whose neighbour is taken are passed over

int Bound(const in_addr& host, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = host;
  address.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

std::unique_ptr<UdpPair> UdpPair::Open(const std::string& address, std::string* error) {
  in_addr host{};
  if (inet_pton(AF_INET, address.c_str(), &host) != 1) {
    *error = "\"" + address + "\" is no IPv4 address";
    return nullptr;
  }
  std::unique_ptr<UdpPair> pair(new UdpPair());
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Port 0 lets the kernel choose. A failure here has nothing to do with a neighbour, so trying
    // again is pointless.
    const int rtp = Bound(host, 0);
    if (rtp < 0) break;
    const std::uint16_t port = PortOf(rtp);
    // Port 40002 leads to a try at 40003; 40001 is odd, so its socket is closed and another
    // attempt follows. PortOf's 0 for a failure is turned down here as well.
    const int rtcp =
        port != 0 && port % 2 == 0 && port < 65535 ? Bound(host, static_cast<std::uint16_t>(port + 1)) : -1;
    if (rtcp >= 0) {
      // Set only once both are bound, so the destructor never sees half a pair.
      pair->rtp_ = rtp;
      pair->rtcp_ = rtcp;
      pair->rtp_port_ = port;
      return pair;
    }
    close(rtp);
  }
  *error = std::string("no UDP port pair: ") + std::strerror(errno);
  return nullptr;
}

UdpPair::~UdpPair() {
  if (rtp_ >= 0) close(rtp_);
  if (rtcp_ >= 0) close(rtcp_);
}

void UdpPair::SetDestination(const in_addr& host, std::uint16_t rtp_port) {
  destination_.sin_family = AF_INET;
  destination_.sin_addr = host;
  destination_.sin_port = htons(rtp_port);
}

void UdpPair::Send(std::string_view packet) const {
  sendto(rtp_, packet.data(), packet.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
         reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
}

}  // namespace corvane::camera_sim
