/*
 * Binds two neighbouring UDP ports, the even one for RTP and the odd one for RTCP, and exchanges
 * datagrams with one camera. Open builds the pair, SetCamera records the address to listen to and
 * the RTCP destination, and Start registers both sockets with the scheduler. After that each
 * readable socket is emptied through ReceiveFromCamera, which filters by sender: RTP goes into
 * packets obtained from the source, RTCP into a buffer that the pair owns. Reports travel the
 * other way through SendRtcp, which needs the destination that SetCamera stored.
 */
#include "platform/media/session/udp_socket_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"

namespace transport {
namespace {

constexpr std::size_t kRtcpBufferBytes = 4096;  // a camera's compound is a sender report and a CNAME
constexpr std::size_t kIpv4Bytes = sizeof(in_addr);
constexpr std::size_t kIpv6Bytes = sizeof(in6_addr);
// An IPv4-mapped IPv6 address (RFC 4291 section 2.5.5.2) is ::ffff: followed by the IPv4 address.
constexpr std::size_t kMappedIpv4At = kIpv6Bytes - kIpv4Bytes;

// An IP address as the camera's filter compares it: an IPv4-mapped IPv6 address is the IPv4 address.
struct IpAddress {
  int family = AF_UNSPEC;
  // An IPv4 address fills the first 4 bytes and the rest stay zero; the defaulted comparison
  // covers the whole array and relies on that.
  std::uint8_t bytes[kIpv6Bytes] = {};

  friend bool operator==(const IpAddress&, const IpAddress&) = default;
};

// Empty for a null address, another family, or a length too short for the family's structure, so
// the structure is not read past its end.
std::optional<IpAddress> IpAddressOf(const sockaddr* address, socklen_t length) {
  IpAddress ip;
  if (address == nullptr) return std::nullopt;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    ip.family = AF_INET;
    std::memcpy(ip.bytes, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, kIpv4Bytes);
    return ip;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
      ip.family = AF_INET;
      std::memcpy(ip.bytes, v6.s6_addr + kMappedIpv4At, kIpv4Bytes);
    } else {
      ip.family = AF_INET6;
      std::memcpy(ip.bytes, v6.s6_addr, kIpv6Bytes);
    }
    return ip;
  }
  return std::nullopt;
}

int MakeSocket(int family) {
  const int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd >= 0 && family == AF_INET6) {
    // Also takes an IPv4 camera's datagrams, as IPv4-mapped addresses.
    const int off = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  }
  return fd;
}

// Binds fd to the wildcard address and port (0: any); the port bound, or 0 when the bind failed.
std::uint16_t BindWildcard(int fd, int family, std::uint16_t port) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_ANY);
    v4.sin_port = htons(port);
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_any;
    v6.sin6_port = htons(port);
    length = sizeof v6;
  }
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) return 0;
  // getsockname takes the room available in length and writes back the size used, so the full size
  // is restored first. The call is needed because with port 0 only the kernel knows which port it
  // chose.
  length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                 : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
}

int ReceiveBufferOf(int fd) {
  int size = 0;
  socklen_t length = sizeof size;
  getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length);
  return size;
}

// Asks for the buffer; beyond net.core.rmem_max only a privileged process gets it (SO_RCVBUFFORCE), and
// otherwise the kernel grants its limit. Linux doubles what it grants for its bookkeeping and reports that.
int GrowReceiveBuffer(int fd, std::size_t wanted_bytes) {
  // Open caps the request at 64 MiB, so neither this value nor the doubled one that the kernel
  // reports overflows an int.
  const int wanted = static_cast<int>(wanted_bytes);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
  // The reported size is halved to compare like with like: with 2097152 wanted and a limit of
  // 212992, the kernel reports 425984, half of it is too small, and the forced request is tried.
  if (ReceiveBufferOf(fd) / 2 < wanted) setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted);
  return ReceiveBufferOf(fd);
}

}  // namespace

struct UdpSocketPair::Peer {
  IpAddress ip;
  sockaddr_storage rtcp_address{};  // in the sockets' family
  // 0 marks a camera without an RTCP port, which SendRtcp checks.
  socklen_t rtcp_length = 0;
};

std::unique_ptr<UdpSocketPair> UdpSocketPair::Open(UsageEnvironment& env, int family,
                                                   std::size_t receive_buffer_bytes) {
  if (family != AF_INET && family != AF_INET6) {
    env << "UDP ports: unsupported address family\n";
    return nullptr;
  }
  // The kernel picks a free port; its neighbour that makes an even-odd pair must be free too.
  int error = 0;
  // A failed bind moves on to another port, up to kMaxPortTries times, while failing to create the
  // first socket ends the search at once.
  for (int attempt = 0; attempt < kMaxPortTries; ++attempt) {
    const int first = MakeSocket(family);
    if (first < 0) {
      error = errno;
      break;
    }
    const std::uint16_t port = BindWildcard(first, family, 0);
    const int second = port != 0 ? MakeSocket(family) : -1;
    const bool even = port % 2 == 0;
    // If the kernel gives 50000, the neighbour is 50001 and the first socket carries RTP; if it
    // gives 50001, the neighbour is 50000 and the roles swap. After a failed first bind port is 0,
    // but second is then -1 and the neighbour goes unused.
    const std::uint16_t neighbour = static_cast<std::uint16_t>(even ? port + 1 : port - 1);
    if (second >= 0 && BindWildcard(second, family, neighbour) != 0) {
      const int rtp_fd = even ? first : second;
      const int rtcp_fd = even ? second : first;
      // From here the pair owns both descriptors and its destructor closes them.
      std::unique_ptr<UdpSocketPair> pair(new UdpSocketPair(env, family, rtp_fd, rtcp_fd, even ? port : neighbour));
      // A request for 50000 bytes is raised to 2 MiB and one for 100 MiB is cut to 64 MiB. A
      // smaller grant is only reported below; the pair is still returned.
      const std::size_t wanted =
          std::min(std::max(receive_buffer_bytes, kBurstReceiveBufferBytes), kMaxReceiveBufferBytes);
      pair->receive_buffer_ = GrowReceiveBuffer(rtp_fd, wanted);
      if (static_cast<std::size_t>(pair->receive_buffer_ / 2) < wanted) {
        const std::string text = "UDP receive buffer: " + std::to_string(wanted) + " bytes asked for, " +
                                 std::to_string(pair->receive_buffer_ / 2) + " granted\n";
        env << text.c_str();
      }
      return pair;
    }
    // Saved before the close calls, which may overwrite errno.
    error = errno;
    if (second >= 0) close(second);
    close(first);
  }
  const std::string text = std::string("UDP ports: no even-odd pair could be bound: ") + std::strerror(error) + "\n";
  env << text.c_str();
  return nullptr;
}

UdpSocketPair::UdpSocketPair(UsageEnvironment& env, int family, int rtp_fd, int rtcp_fd, std::uint16_t rtp_port)
    : env_(env),
      family_(family),
      rtp_fd_(rtp_fd),
      rtcp_fd_(rtcp_fd),
      rtp_port_(rtp_port),
      rtcp_buffer_(new std::uint8_t[kRtcpBufferBytes]) {}

UdpSocketPair::~UdpSocketPair() {
  // source_ is set only by Start, so it tells whether handlers were registered. They capture this
  // and must go before the descriptors are closed, since the system may give the same numbers to
  // new sockets.
  if (source_ != nullptr) {
    env_.taskScheduler().disableSocketHandler(rtp_fd_);
    env_.taskScheduler().disableSocketHandler(rtcp_fd_);
  }
  close(rtp_fd_);
  close(rtcp_fd_);
}

bool UdpSocketPair::SetCamera(std::string_view numeric_address, std::uint16_t rtcp_port) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(numeric_address);
  sockaddr_in v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    return SetCamera(reinterpret_cast<const sockaddr*>(&v4), sizeof v4, rtcp_port);
  }
  sockaddr_in6 v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    return SetCamera(reinterpret_cast<const sockaddr*>(&v6), sizeof v6, rtcp_port);
  }
  return false;
}

bool UdpSocketPair::SetCamera(const sockaddr* address, socklen_t length, std::uint16_t rtcp_port) {
  const std::optional<IpAddress> ip = IpAddressOf(address, length);
  // An IPv4 socket cannot reach an IPv6 camera, but a mapped address passes because IpAddressOf
  // has already made it IPv4. A refusal leaves the camera set earlier in place.
  if (!ip || (ip->family == AF_INET6 && family_ == AF_INET)) return false;
  auto peer = std::make_unique<Peer>();
  peer->ip = *ip;
  if (family_ == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(peer->rtcp_address);
    v4.sin_family = AF_INET;
    std::memcpy(&v4.sin_addr, ip->bytes, kIpv4Bytes);
    v4.sin_port = htons(rtcp_port);
    peer->rtcp_length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(peer->rtcp_address);
    v6.sin6_family = AF_INET6;
    if (ip->family == AF_INET) {
      // kMappedIpv4At is 16 - 4 = 12, so bytes 10 and 11 become 0xFF, the IPv4 address follows,
      // and the first ten bytes stay zero from the initialiser.
      v6.sin6_addr.s6_addr[kMappedIpv4At - 2] = 0xFF;
      v6.sin6_addr.s6_addr[kMappedIpv4At - 1] = 0xFF;
      std::memcpy(v6.sin6_addr.s6_addr + kMappedIpv4At, ip->bytes, kIpv4Bytes);
    } else {
      std::memcpy(v6.sin6_addr.s6_addr, ip->bytes, kIpv6Bytes);
      if (address->sa_family == AF_INET6) {
        // A link-local address is ambiguous without its interface, so the scope is kept for
        // sending; the sender comparison does not look at it.
        v6.sin6_scope_id = reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id;
      }
    }
    v6.sin6_port = htons(rtcp_port);
    peer->rtcp_length = sizeof v6;
  }
  if (rtcp_port == 0) peer->rtcp_length = 0;
  camera_ = std::move(peer);
  return true;
}

void UdpSocketPair::Start(TransportRTPSource& source, TransportRTCPInstance& rtcp) {
  // Both pointers are set before the handlers are registered, because ReadRtp and ReadRtcp use
  // them unchecked.
  source_ = &source;
  rtcp_ = &rtcp;
  FdSetTaskScheduler& scheduler = env_.taskScheduler();
  scheduler.setSocketHandler(rtp_fd_, FdSetTaskScheduler::kReadable, [this](int) { ReadRtp(); });
  scheduler.setSocketHandler(rtcp_fd_, FdSetTaskScheduler::kReadable, [this](int) { ReadRtcp(); });
}

bool UdpSocketPair::SendRtcp(const std::uint8_t* bytes, std::uint32_t length) {
  if (!camera_ || camera_->rtcp_length == 0) return false;
  // Sending from the RTCP socket makes the report come from the port offered to the camera. With a
  // full send buffer the call fails instead of waiting, and the packet is not kept for later.
  const ssize_t sent = sendto(rtcp_fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT,
                              reinterpret_cast<const sockaddr*>(&camera_->rtcp_address), camera_->rtcp_length);
  return sent == static_cast<ssize_t>(length);
}

void UdpSocketPair::ReadRtp() {
  // Dropped datagrams count towards the limit too, so traffic from elsewhere cannot prolong a
  // pass; what is left waits in the kernel's buffer.
  for (unsigned count = 0; count < kMaxDatagramsPerPass; ++count) {
    TransportBufferedPacket* packet = source_->GetFreePacket(0);
    packet->reset();
    const long length = ReceiveFromCamera(rtp_fd_, packet->writable(), packet->bufferSize());
    if (length == kDrained) return;
    if (length == kDropped) continue;
    packet->setFill(static_cast<std::uint32_t>(length));
    source_->TakeFilledPacket(packet);
  }
}

void UdpSocketPair::ReadRtcp() {
  for (unsigned count = 0; count < kMaxDatagramsPerPass; ++count) {
    const long length = ReceiveFromCamera(rtcp_fd_, rtcp_buffer_.get(), kRtcpBufferBytes);
    if (length == kDrained) return;
    if (length == kDropped) continue;
    // The next datagram overwrites this buffer, so the bytes hold this report only until the call
    // returns.
    rtcp_->injectReport(rtcp_buffer_.get(), static_cast<std::uint32_t>(length), AddrInfo{});
  }
}

long UdpSocketPair::ReceiveFromCamera(int fd, std::uint8_t* buffer, std::size_t size) {
  sockaddr_storage from{};
  socklen_t from_length = sizeof from;
  // MSG_TRUNC makes the call return the datagram's full length, so a cut one is recognised.
  const ssize_t length =
      recvfrom(fd, buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &from_length);
  // An interrupted call counts as dropped so that the loop tries again; any other error, including
  // an empty socket, ends the pass.
  if (length < 0) return errno == EINTR ? kDropped : kDrained;
  // A 5000-byte datagram read into 4096 bytes returns 5000 and is dropped whole. Without a camera
  // the datagram has still been consumed, so it does not keep the socket readable.
  if (static_cast<std::size_t>(length) > size || !camera_) return kDropped;
  const std::optional<IpAddress> sender = IpAddressOf(reinterpret_cast<const sockaddr*>(&from), from_length);
  if (!sender || *sender != camera_->ip) return kDropped;
  return static_cast<long>(length);
}

}  // namespace transport
