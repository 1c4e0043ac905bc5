#include "network/socket/socket_helpers.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "framework/host/host_interface.h"

namespace {

constexpr int kListenBacklog = 5;

struct AddrInfoFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

bool MakeNonBlocking(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL, 0);
  return flags != -1 && fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != -1;
}

// Resolves, creates and switches to non-blocking mode; a TCP socket is connected only when `connect_tcp`.
int Open(const char* host, std::uint16_t port, bool tcp, sockaddr* out, bool connect_tcp) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
  hints.ai_protocol = tcp ? IPPROTO_TCP : IPPROTO_UDP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int code = getaddrinfo(host, service.c_str(), &hints, &found); code != 0) {
    Log(kLogError, "%s getaddrinfo() error %d", host, code);
    return -1;
  }
  const AddrInfoList results(found);
  const addrinfo& first = *results;

  const int descriptor = socket(first.ai_family, first.ai_socktype, first.ai_protocol);
  if (descriptor == -1) {
    Log(kLogError, "%s create socket error %d", host, errno);
    return -1;
  }
  if (!MakeNonBlocking(descriptor)) Log(kLogError, "%s enable non-blocking sockets error %d", host, errno);
  if (out != nullptr) std::memcpy(out, first.ai_addr, first.ai_addrlen);
  if (!tcp || !connect_tcp) return descriptor;

  if (connect(descriptor, first.ai_addr, first.ai_addrlen) != 0 && errno != EAGAIN && errno != EINPROGRESS) {
    Log(kLogError, "%s connect socket error %d", host, errno);
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

int CloseSocket(int descriptor) { return close(descriptor); }

int GetLastSocketError() { return errno; }

int GetSocketError(int descriptor) {
  int error = 0;
  socklen_t length = sizeof(error);
  if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return -1;
  return error;
}

ssize_t SendNoSignal(int descriptor, const void* data, std::size_t length) {
  return send(descriptor, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
}

int OpenSocket(const char* host, std::uint16_t port, bool tcp, sockaddr* out) {
  return Open(host, port, tcp, out, true);
}

int OpenBoundSocket(const char* host, std::uint16_t port, std::uint16_t bind_port, bool tcp, sockaddr* out) {
  // A TCP socket that is to listen is not connected first: connecting binds it to a port of the system's
  // choosing, and the bind below could then never succeed.
  const int descriptor = Open(host, port, tcp, out, false);
  if (descriptor == -1) return -1;

  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(bind_port);
  if (bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
    Log(kLogError, "%s bind socket port %d error %d", host, bind_port, errno);
    close(descriptor);
    return -1;
  }
  if (tcp && listen(descriptor, kListenBacklog) != 0) {
    Log(kLogError, "%s listen socket port %d error %d", host, bind_port, GetSocketError(descriptor));
    close(descriptor);
    return -1;
  }
  return descriptor;
}
