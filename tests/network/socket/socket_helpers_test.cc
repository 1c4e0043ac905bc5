#include "network/socket/socket_helpers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "network/loopback_pair.h"
#include "support/host_capture.h"

namespace {

using corvane::test::HostCapture;
using corvane::test::LoopbackListener;
using corvane::test::LoopbackPair;

int SocketType(int fd) {
  int type = 0;
  socklen_t length = sizeof(type);
  getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length);
  return type;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  return ntohs(local.sin_port);
}

// A port that is free now.
std::uint16_t FreePort() {
  LoopbackListener probe;
  return probe.port();
}

TEST(SocketHelpersTest, OpenSocketForUdpFillsTheAddressAndNeverConnects) {
  HostCapture host;
  sockaddr_in address{};
  const int fd = OpenSocket("127.0.0.1", 5004, false, reinterpret_cast<sockaddr*>(&address));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SocketType(fd), SOCK_DGRAM);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(ntohs(address.sin_port), 5004);
  EXPECT_EQ(address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  EXPECT_EQ(getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length), -1);
  EXPECT_EQ(errno, ENOTCONN);
  EXPECT_EQ(CloseSocket(fd), 0);
  EXPECT_EQ(CloseSocket(fd), -1);
  EXPECT_TRUE(host.Logs().empty());
}

TEST(SocketHelpersTest, OpenSocketForTcpStartsAConnect) {
  LoopbackListener listener;
  const int fd = OpenSocket("127.0.0.1", listener.port(), true, nullptr);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SocketType(fd), SOCK_STREAM);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  const int accepted = listener.Accept();
  EXPECT_GE(accepted, 0);
  EXPECT_EQ(GetSocketError(fd), 0);
  close(accepted);
  close(fd);
}

TEST(SocketHelpersTest, OpenSocketFailuresAreLogged) {
  HostCapture host;
  EXPECT_EQ(OpenSocket("bad host!", 80, true, nullptr), -1);
  EXPECT_EQ(OpenSocket("255.255.255.255", 80, true, nullptr), -1);
  EXPECT_EQ(host.Logs(),
            (std::vector<std::string>{"bad host! getaddrinfo() error " + std::to_string(EAI_NONAME),
                                      "255.255.255.255 connect socket error " + std::to_string(ENETUNREACH)}));
}

TEST(SocketHelpersTest, OpenBoundSocketBindsAndTcpListens) {
  HostCapture host;
  const std::uint16_t udp_port = FreePort();
  const int udp = OpenBoundSocket("127.0.0.1", 5004, udp_port, false, nullptr);
  ASSERT_GE(udp, 0);
  EXPECT_EQ(LocalPort(udp), udp_port);
  close(udp);

  const std::uint16_t tcp_port = FreePort();
  const int tcp = OpenBoundSocket("127.0.0.1", 554, tcp_port, true, nullptr);
  ASSERT_GE(tcp, 0) << (host.Logs().empty() ? "" : host.Logs().back());
  EXPECT_EQ(LocalPort(tcp), tcp_port);
  const int client = OpenSocket("127.0.0.1", tcp_port, true, nullptr);
  ASSERT_GE(client, 0);
  ASSERT_TRUE(corvane::test::WaitReadable(tcp));
  const int accepted = accept(tcp, nullptr, nullptr);
  EXPECT_GE(accepted, 0) << "the bound TCP socket listens";
  close(accepted);
  close(client);
  close(tcp);
  EXPECT_TRUE(host.Logs().empty());
}

TEST(SocketHelpersTest, OpenBoundSocketLogsABindFailure) {
  HostCapture host;
  LoopbackListener listener;
  EXPECT_EQ(OpenBoundSocket("127.0.0.1", 554, listener.port(), true, nullptr), -1);
  EXPECT_EQ(host.Logs(), std::vector<std::string>{"127.0.0.1 bind socket port " + std::to_string(listener.port()) +
                                                  " error " + std::to_string(EADDRINUSE)});
}

TEST(SocketHelpersTest, GetSocketErrorReportsAPendingRefusal) {
  const std::uint16_t closed_port = FreePort();
  const int fd = OpenSocket("127.0.0.1", closed_port, true, nullptr);
  ASSERT_GE(fd, 0);
  pollfd done{fd, POLLOUT, 0};
  ASSERT_EQ(poll(&done, 1, 5000), 1);
  EXPECT_EQ(GetSocketError(fd), ECONNREFUSED);
  close(fd);
  EXPECT_EQ(GetSocketError(fd), -1);
  errno = EAGAIN;
  EXPECT_EQ(GetLastSocketError(), EAGAIN);
}

TEST(SocketHelpersTest, SendNoSignalToAClosedPeerFailsWithoutSigpipe) {
  struct sigaction action {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  ASSERT_EQ(action.sa_handler, SIG_DFL);
  LoopbackPair pair;
  pair.CloseServer();
  ssize_t result = 0;
  for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) result = SendNoSignal(pair.client(), "x", 1);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET);
}

}  // namespace
