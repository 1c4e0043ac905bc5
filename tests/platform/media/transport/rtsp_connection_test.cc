/*
 * Drives RtspConnection over real loopback sockets: connecting, sending, receiving, failing and
 * being detached. Everything runs on one thread. Open starts a connect, a loop pass lets the
 * scheduler act and then services the camera, and results come back through the listener. A test
 * therefore sets something up first and then runs passes until a condition holds; checks that
 * nothing more is reported run further passes after it.
 */
#include "platform/media/transport/rtsp_connection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/media/transport/socket_test_util.h"

namespace media::test {
namespace {

// ManualClock advances in nanoseconds, while the connection's timeout constant is in microseconds.
constexpr std::int64_t kUsToNs = 1000;

// Consumes the bytes in records of record_bytes (all of them when 0), and records what it heard.
class RecordingListener : public RtspConnection::Listener {
 public:
  void OnConnected(RtspConnection&) override { ++connected; }
  // The return value is the number of bytes consumed; the connection keeps the rest and offers it
  // again with what arrives later. With record_bytes 10 and 27 bytes offered, 20 are taken and 7
  // stay.
  std::size_t OnReceived(RtspConnection& connection, std::span<const std::uint8_t> bytes) override {
    most_held = std::max(most_held, bytes.size());
    const std::size_t take = record_bytes == 0 ? bytes.size() : bytes.size() / record_bytes * record_bytes;
    received.append(reinterpret_cast<const char*>(bytes.data()), take);
    // The hook sees the whole span, not just the part taken. The result was computed before it, so
    // a hook that drops the connection does not affect the return.
    if (on_received) on_received(connection, bytes);
    return take;
  }
  void OnFailed(RtspConnection&, const ConnectionFailure& failure) override { failures.push_back(failure); }

  std::size_t record_bytes = 0;
  int connected = 0;
  std::string received;
  std::size_t most_held = 0;
  std::vector<ConnectionFailure> failures;
  std::function<void(RtspConnection&, std::span<const std::uint8_t>)> on_received;
};

class RtspConnectionTest : public ::testing::Test {
 protected:
  // Servicing the camera after each pass keeps both ends on this thread, so neither may block the
  // other.
  RtspConnectionTest() {
    loop_.between = [this] { camera_.Service(); };
  }

  std::shared_ptr<RtspConnection> Open(const std::string& host, std::uint16_t port, int receive_buffer = 0) {
    RtspConnection::Endpoint endpoint;
    endpoint.host = host;
    endpoint.port = port;
    endpoint.receive_buffer_bytes = receive_buffer;
    return RtspConnection::Open(loop_.scheduler(), listener_, endpoint);
  }
  // Connected, with the camera's end accepted.
  std::shared_ptr<RtspConnection> Connect() {
    // The kernel completes the handshake through the listen queue, so the camera can accept before
    // any pass has reported the connect. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    auto connection = Open("127.0.0.1", camera_.port());
    EXPECT_TRUE(camera_.Accept());
    EXPECT_TRUE(loop_.RunUntil([&] { return listener_.connected == 1; }));
    return connection;
  }
  // The span only views the string. A caller that passes a temporary relies on Send having taken
  // the bytes by the time it returns.
  static std::span<const std::uint8_t> Bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
  }

  // Tests hold their connections in locals, which are released before this listener and loop are
  // destroyed.
  SocketLoop loop_;
  FakeCamera camera_;
  RecordingListener listener_;
};

TEST_F(RtspConnectionTest, ConnectsFromTheSchedulerWithNoDelayAndTheReceiveBufferAsked) {
  auto connection = Open("127.0.0.1", camera_.port(), 50000);
  EXPECT_TRUE(connection->open());
  // Open has started the connect, but success may only be reported from a later pass, when the
  // caller already holds the returned pointer.
  EXPECT_FALSE(connection->connected());
  EXPECT_EQ(listener_.connected, 0) << "reported inside Open";
  ASSERT_TRUE(camera_.Accept());
  ASSERT_TRUE(loop_.RunUntil([&] { return listener_.connected == 1; }));
  EXPECT_TRUE(connection->connected());

  int value = 0;
  socklen_t length = sizeof value;
  ASSERT_EQ(getsockopt(connection->descriptor(), IPPROTO_TCP, TCP_NODELAY, &value, &length), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(getsockopt(connection->descriptor(), SOL_SOCKET, SO_RCVBUF, &value, &length), 0);
  // Linux reports twice the size that was asked for, to count its own overhead, so the check is a
  // lower bound.
  EXPECT_GE(value, 50000);

  sockaddr_storage peer{};
  socklen_t peer_length = 0;
  ASSERT_TRUE(connection->PeerAddress(peer, peer_length));
  EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port), camera_.port());
  // One more pass must not repeat the connected report.
  loop_.Pass();
  EXPECT_EQ(listener_.connected, 1);
  EXPECT_TRUE(listener_.failures.empty());
}

TEST_F(RtspConnectionTest, ReachesAddressesAndNamesOfEitherFamily) {
  struct Case {
    const char* name;
    const char* host;
    int family;
  };
  // The localhost row asks for AF_INET because its camera listens on IPv4 alone, while the name
  // may also resolve to ::1.
  const Case cases[] = {
      {"IPv4 address", "127.0.0.1", AF_INET},
      {"IPv6 address", "::1", AF_INET6},
      {"bracketed IPv6 address", "[::1]", AF_INET6},
      {"a name from the hosts file", "localhost", AF_INET},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FakeCamera> camera;
    try {
      camera = std::make_unique<FakeCamera>(c.family);
    } catch (const std::exception&) {
      continue;  // no IPv6 loopback on this machine
    }
    // A listener per row starts the counts at zero; declared before the connection, it outlives
    // it.
    RecordingListener listener;
    RtspConnection::Endpoint endpoint{c.host, camera->port(), c.family, 0};
    auto connection = RtspConnection::Open(loop_.scheduler(), listener, endpoint);
    ASSERT_TRUE(camera->Accept());
    // Stopping on a failure too ends the wait at once instead of using up all the passes.
    EXPECT_TRUE(loop_.RunUntil([&] { return listener.connected == 1 || !listener.failures.empty(); }));
    EXPECT_EQ(listener.connected, 1);
  }
}

TEST_F(RtspConnectionTest, AFailedConnectIsReportedOnceFromTheScheduler) {
  struct Case {
    const char* name;
    std::string host;
    std::uint16_t port;
    int code;
    transport::EConnectionErrorCode reason;
  };
  // The port in the first row is one that nothing listens on, so the loopback interface refuses
  // it. The second row has no host to connect to, and its failure must still arrive through the
  // scheduler.
  const Case cases[] = {
      {"nothing listens", "127.0.0.1", UnusedPort(), -ECONNREFUSED, transport::kRefused},
      {"no host", "", 554, -EHOSTUNREACH, transport::kUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingListener listener;
    RtspConnection::Endpoint endpoint{c.host, c.port, AF_UNSPEC, 0};
    auto connection = RtspConnection::Open(loop_.scheduler(), listener, endpoint);
    EXPECT_TRUE(listener.failures.empty()) << "reported inside Open";
    ASSERT_TRUE(loop_.RunUntil([&] { return !listener.failures.empty(); }));
    // Extra passes give a second report the chance to show up before the count is checked.
    for (int i = 0; i < 5; ++i) loop_.Pass();
    ASSERT_EQ(listener.failures.size(), 1u);
    EXPECT_EQ(listener.failures[0].code, c.code);
    EXPECT_EQ(listener.failures[0].reason, c.reason);
    EXPECT_FALSE(listener.failures[0].text.empty());
    // After the failure the connection is unusable at once: no descriptor, and Send refuses.
    EXPECT_FALSE(connection->open());
    EXPECT_EQ(connection->descriptor(), -1);
    EXPECT_FALSE(connection->Send(Bytes("OPTIONS")));
  }
}

TEST_F(RtspConnectionTest, AConnectThatGetsNoAnswerTimesOut) {
  // The clock takes effect by existing, as nothing is handed to it or given it. It has to be there
  // before Open so that the connect's deadline is measured on it.
  corvane::clock::ManualClock clock(1'000'000'000'000, 0);
  FakeCamera silent(AF_INET, 0);
  silent.FillBacklog();
  auto connection = Open("127.0.0.1", silent.port());
  // These passes take real time while the manual clock stands still, so neither a connect nor a
  // timeout may be reported yet.
  for (int i = 0; i < 20; ++i) loop_.Pass(1);
  ASSERT_EQ(listener_.connected, 0) << "the accept queue took the connection after all";
  ASSERT_TRUE(listener_.failures.empty());

  // One microsecond short of the limit nothing happens; the next advance adds that microsecond.
  // Together they fix the exact edge.
  clock.Advance((RtspConnection::kConnectTimeoutUs - 1) * kUsToNs);
  loop_.Pass(0);
  EXPECT_TRUE(listener_.failures.empty());
  clock.Advance(kUsToNs);
  loop_.Pass(0);
  ASSERT_EQ(listener_.failures.size(), 1u);
  EXPECT_EQ(listener_.failures[0].code, -ETIMEDOUT);
  EXPECT_EQ(listener_.failures[0].text, "Connection timed out");
  EXPECT_EQ(listener_.failures[0].reason, transport::kUnreachable);
  EXPECT_EQ(connection->descriptor(), -1);
}

TEST_F(RtspConnectionTest, BytesQueuedBeforeTheConnectGoOutAfterItWholeAndInOrder) {
  auto connection = Open("127.0.0.1", camera_.port());
  std::string expected = "OPTIONS rtsp://camera/ RTSP/1.0\r\nCSeq: 1\r\n\r\n";
  // Accepted before the connect has completed: the bytes wait in the connection's queue.
  ASSERT_TRUE(connection->Send(Bytes(expected)));
  ASSERT_TRUE(camera_.Accept());
  camera_.set_reading(false);
  ASSERT_TRUE(loop_.RunUntil([&] { return listener_.connected == 1; }));

  // While the camera does not read, more than the sockets hold: the writes become partial.
  std::string body(std::size_t{900} * 1024, 'b');
  // A running alphabet makes lost, repeated or swapped bytes visible, unless they shift the text
  // by a multiple of 26.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  // Each round adds 921,600 bytes, up to about 14.7 million in 16 rounds, and the loop ends as
  // soon as some stay queued.
  for (int round = 0; round < 16 && connection->queued_bytes() == 0; ++round) {
    // Head and payload go in as two spans but must arrive as one unbroken run, hence the single
    // append to expected.
    ASSERT_TRUE(connection->Send(Bytes(body.substr(0, 100)), Bytes(body.substr(100))));
    expected += body;
    // The passes let the sockets take what they can, so what is still queued afterwards is what
    // did not fit.
    for (int i = 0; i < 5; ++i) loop_.Pass(1);
  }
  ASSERT_GT(connection->queued_bytes(), 0u) << "the sockets took it all: no partial write was made";

  camera_.set_reading(true);
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.received().size() == expected.size(); }));
  // EXPECT_TRUE on the comparison keeps megabytes of text out of a failure message.
  EXPECT_TRUE(camera_.received() == expected);
  EXPECT_EQ(connection->queued_bytes(), 0u);
}

TEST_F(RtspConnectionTest, ASendQueueOverItsBoundFailsTheConnectionFromTheScheduler) {
  auto connection = Connect();
  const std::string packet(60000, 'x');
  std::size_t queued = 0;
  while (connection->Send(Bytes(packet))) queued += packet.size();
  // No pass runs during the loop above, so nothing drains and the accepted bytes are the queued
  // bytes. The two checks put the refusal at the bound: what was accepted fits, and one more
  // packet of 60,000 would not.
  EXPECT_LE(queued, RtspConnection::kMaxQueuedBytes);
  EXPECT_GT(queued + packet.size(), RtspConnection::kMaxQueuedBytes);
  EXPECT_TRUE(listener_.failures.empty()) << "reported inside Send";
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.failures.empty(); }));
  EXPECT_EQ(listener_.failures[0].code, -ENOBUFS);
  EXPECT_EQ(listener_.failures[0].reason, transport::kClosed);
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.saw_close(); }));
  // The close that follows the failure must not add a second report.
  EXPECT_EQ(listener_.failures.size(), 1u);
}

TEST_F(RtspConnectionTest, TheTailWaitsForTheRestWhateverTheSplit) {
  listener_.record_bytes = 10;
  auto connection = Connect();
  std::string stream;
  // "record-100" to "record-139" are 10 bytes each, 400 in all, so a correct split leaves no tail.
  for (int i = 0; i < 40; ++i) stream += "record-" + std::to_string(100 + i);
  ASSERT_EQ(stream.size() % 10, 0u);
  // With pieces of 7 the listener is first offered 7 bytes and takes none, then 14 and takes 10,
  // and 4 wait for the next piece. Pieces of 64 carry several records and a partial one.
  for (std::size_t piece : {1u, 3u, 7u, 64u}) {
    SCOPED_TRACE(piece);
    listener_.received.clear();
    camera_.set_piece_bytes(piece);
    camera_.Send(stream);
    ASSERT_TRUE(loop_.RunUntil([&] { return listener_.received.size() == stream.size(); }));
    EXPECT_EQ(listener_.received, stream);
    // An empty buffer also means that the next round starts on a record boundary.
    EXPECT_EQ(connection->buffered_bytes(), 0u);
  }
}

TEST_F(RtspConnectionTest, TheCameraClosingIsReportedOnce) {
  auto connection = Connect();
  camera_.Send("RTSP/1.0 200 OK\r\n\r\n");
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.received.empty(); }));
  camera_.Close();
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.failures.empty(); }));
  for (int i = 0; i < 10; ++i) loop_.Pass(1);
  ASSERT_EQ(listener_.failures.size(), 1u);
  // An orderly close by the peer carries no errno of its own, so it is reported under the reset
  // code with a text that tells it apart.
  EXPECT_EQ(listener_.failures[0].code, -ECONNRESET);
  EXPECT_EQ(listener_.failures[0].text, "Connection closed by the camera");
  EXPECT_EQ(listener_.failures[0].reason, transport::kClosed);
  EXPECT_FALSE(connection->open());
  EXPECT_FALSE(connection->Send(Bytes("GET_PARAMETER")));
}

// The backstop behind the listener's own bound: a listener that never consumes gets a failure, not growth.
TEST_F(RtspConnectionTest, AListenerThatConsumesNothingFailsTheConnectionAtTheBound) {
  // More than any span offered, so the division in OnReceived gives 0 and nothing is consumed.
  listener_.record_bytes = 1 << 30;
  auto connection = Connect();
  // The 4096 bytes beyond the capacity ensure that the buffer fills and the failure comes from the
  // bound, not from a pause in the data.
  camera_.Send(std::string(RtspConnection::kReceiveCapacity + 4096, 'j'));
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.failures.empty(); }));
  EXPECT_EQ(listener_.failures[0].code, -ENOBUFS);
  EXPECT_EQ(listener_.failures[0].reason, transport::kClosed);
  EXPECT_EQ(listener_.most_held, RtspConnection::kReceiveCapacity);
}

TEST_F(RtspConnectionTest, AListenerMayDropTheConnectionWhileItHoldsTheBytes) {
  auto connection = Connect();
  std::string seen;
  listener_.on_received = [&](RtspConnection& from, std::span<const std::uint8_t> bytes) {
    connection.reset();  // the owner lets go of it, as a transport destroyed in a reply handler does
    // The owner's reference is already gone here, so this call works only if the connection keeps
    // itself alive while it runs the callback.
    from.Detach();
    // The bytes are read after both steps: the span has to stay valid until the handler returns.
    seen.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  camera_.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
  ASSERT_TRUE(loop_.RunUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n");
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.saw_close(); }));
  EXPECT_TRUE(listener_.failures.empty());
}

TEST_F(RtspConnectionTest, DetachEndsItWithoutAReport) {
  // This connect is detached with its refusal still to be reported. The passes run by the rest of
  // the test would bring that report out.
  auto refused = Open("127.0.0.1", UnusedPort());
  refused->Detach();
  auto connection = Connect();
  connection->Detach();
  EXPECT_EQ(connection->descriptor(), -1);
  ASSERT_TRUE(loop_.RunUntil([&] { return camera_.saw_close(); }));
  EXPECT_TRUE(listener_.failures.empty());
}

TEST_F(RtspConnectionTest, WorksOnDescriptorsAboveWhatAPlainFdSetHolds) {
  // Declared before the camera and the connection, so that their sockets get numbers above the
  // filled range.
  HighDescriptors high;
  if (!high.ok()) GTEST_SKIP() << "the descriptor limit cannot be raised";
  // The fixture's camera was created before the low numbers were taken, so this test needs its
  // own, and the loop has to service that one instead.
  FakeCamera camera;
  loop_.between = [&] { camera.Service(); };
  auto connection = Open("127.0.0.1", camera.port());
  ASSERT_GT(connection->descriptor(), 1024);
  ASSERT_TRUE(connection->Send(Bytes("OPTIONS * RTSP/1.0\r\n\r\n")));
  ASSERT_TRUE(camera.Accept());
  ASSERT_TRUE(loop_.RunUntil([&] { return listener_.connected == 1; }));
  camera.Send("RTSP/1.0 200 OK\r\n\r\n");
  // Both directions are awaited, since reading and writing use separate descriptor sets.
  ASSERT_TRUE(loop_.RunUntil([&] { return !listener_.received.empty() && !camera.received().empty(); }));
  EXPECT_EQ(listener_.received, "RTSP/1.0 200 OK\r\n\r\n");
  EXPECT_EQ(camera.received(), "OPTIONS * RTSP/1.0\r\n\r\n");
}

}  // namespace
}  // namespace media::test
