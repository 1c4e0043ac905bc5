// The socket steps that the configuration connection and the legacy streams share, on real loopback sockets:
// what each step does to the record, which failures end the connection, and which status the owner reports.
#include "camera/connection/socket_service.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "network/loopback_pair.h"
#include "platform/clock.h"
#include "support/host_capture.h"

namespace corvane {
namespace {

constexpr std::int64_t kStartSeconds = 1'700'000'000;

// Fixed answers only, so the results come from the record and the socket. The steps still write to
// the base class, as the local address shows.
struct Connection final : CConnection {
  void SetName(const std::string&) override {}
  bool Process(std::string&) override { return true; }
  bool IsConnected() override { return false; }
  bool Restart() override { return true; }
};

class SocketServiceTest : public ::testing::Test {
 protected:
  SocketServiceTest() {
    record.name = "cam";
    // The record takes over the client end, while the peer end stays with the pair for the tests
    // to write, read and close.
    record.descriptor = pair.ReleaseClient();
    // Zero differs from the manual clock's time, so any stamp a step sets can be seen.
    record.last_activity = 0;
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : host.Logs())
      if (line == text) return true;
    return false;
  }
  std::string Id() const { return std::to_string(record.descriptor); }

  // Members are built in this order, so the manual clock is in place before the sockets and the
  // record exist, and it is the last to go.
  clock::ManualClock clock{1'000'000'000, kStartSeconds * 1'000'000'000};
  test::HostCapture host;
  test::LoopbackPair pair;
  Connection connection;
  ConnectionSocket record{ConnectionSocket::kTypeSmall};
};

TEST_F(SocketServiceTest, AReceiveAppendsAndReportsSuccess) {
  // Nothing has been written yet. Failure and status are separate: an empty socket is neither an
  // error nor a success to report.
  SocketStepResult nothing = ReceiveStep(connection, record);
  EXPECT_FALSE(nothing.failed);
  EXPECT_FALSE(nothing.status) << "a receive that would block reports nothing";
  EXPECT_EQ(record.receive_used, 0u);
  EXPECT_EQ(record.last_activity, 0) << "and is no activity";

  pair.PeerWrite("abc");
  // The receive does not block, so without this wait it could run before the bytes arrive and look
  // like the empty case above.
  ASSERT_TRUE(test::WaitReadable(record.descriptor));
  const SocketStepResult result = ReceiveStep(connection, record);
  EXPECT_FALSE(result.failed);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(std::string(record.receive_buffer.data()), "abc") << "NUL-terminated";
  EXPECT_EQ(record.receive_used, 3u);
  EXPECT_EQ(record.last_activity, kStartSeconds);
  EXPECT_EQ(connection.local_address(), "127.0.0.1");

  // A closed peer makes the socket readable with no bytes. The step must tell this from a receive
  // that would block: here it fails, but gives no status of its own.
  pair.CloseServer();
  ASSERT_TRUE(test::WaitReadable(record.descriptor));
  const SocketStepResult closed = ReceiveStep(connection, record);
  EXPECT_TRUE(closed.failed);
  EXPECT_FALSE(closed.status);
  EXPECT_TRUE(Logged("cam: Receive failure (socket ID " + Id() + ", camera disconnection)."));
}

TEST_F(SocketServiceTest, ASendSendsWhatWaitsAndNothingElse) {
  // Begin and end are both zero here, which means that nothing waits to be sent.
  const SocketStepResult empty = SendStep(connection, record);
  EXPECT_TRUE(empty.failed) << "asked to write with nothing to send";
  EXPECT_TRUE(Logged("cam: Send failure - buffer overrun (socket ID " + Id() + ", 0 bytes free)."));

  std::memcpy(record.send_buffer.data(), "GET /", 5);
  // Only the bytes from begin up to end are sent: 1 to 5 leaves out the G, and begin then catches
  // up with end.
  record.send_begin = 1;
  record.send_end = 5;
  const SocketStepResult sent = SendStep(connection, record);
  EXPECT_FALSE(sent.failed);
  // Unlike a receive, a successful send reports no status.
  EXPECT_FALSE(sent.status);
  EXPECT_EQ(record.send_begin, 5u);
  EXPECT_EQ(record.last_activity, kStartSeconds);
  EXPECT_EQ(pair.PeerRead(4), "ET /");
}

TEST(SocketService, ARefusedConnectGivesItsErrorAsTheStatus) {
  test::HostCapture host;
  std::uint16_t closed = 0;
  {
    // The listener lends a port number and is gone at the end of the block, so nobody listens
    // there when the connect is made.
    test::LoopbackListener listener;
    closed = listener.port();
  }
  ConnectionSocket record{ConnectionSocket::kTypeSmall};
  record.name = "cam";
  record.descriptor = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(closed);
  // The refusal comes later, through poll.
  (void)connect(record.descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // POLLOUT is reported when the attempt has ended, whether it succeeded or failed, so only the
  // step itself can find the refusal.
  pollfd done{record.descriptor, POLLOUT, 0};
  ASSERT_EQ(poll(&done, 1, 5000), 1);

  const SocketStepResult result = ConnectErrorStep(record);
  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.status, 10061) << "ECONNREFUSED in Winsock numbering";
  const std::vector<std::string> logs = host.Logs();
  ASSERT_FALSE(logs.empty());
  // The log keeps the system's own number, 111 on Linux, while the status carries the translated
  // one.
  EXPECT_EQ(logs.back(), "cam: Socket connect error (socket ID " + std::to_string(record.descriptor) + ", error111).");
}

}  // namespace
}  // namespace corvane
