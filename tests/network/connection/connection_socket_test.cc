/*
 * Checks how one socket record sends, receives, grows its buffer, closes and holds back
 * reconnects, mostly over real loopback sockets. Send and Receive only move bytes: the owner
 * advances send_begin and receive_used afterwards and writes the terminating NUL, which Load and
 * Take do here. Several tests leave the descriptor at -1, so that a system call would show up in
 * errno or simply fail. Time comes from a manual clock where a result depends on it, and log lines
 * are read back through HostCapture.
 */
#include "network/connection/connection_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "network/loopback_pair.h"
#include "platform/clock.h"
#include "platform/select/select_sets.h"
#include "support/host_capture.h"
#include "support/test_descriptor.h"

namespace {

using corvane::test::HostCapture;
using corvane::test::LoopbackPair;
using corvane::test::WaitReadable;

constexpr std::int64_t kSecond = 1'000'000'000;
// A whole number of seconds, so that the half-second steps further down cross a second exactly
// where the test expects it.
constexpr std::int64_t kWallStart = 1'700'000'000 * kSecond;

// Makes the request the pending range from send_begin up to, but not including, send_end. Nothing
// is sent yet, and the request must fit into the send buffer.
void Load(ConnectionSocket& record, const std::string& request) {
  std::memcpy(record.send_buffer.data(), request.data(), request.size());
  record.send_begin = 0;
  record.send_end = request.size();
}

// What the owners do after a successful Receive.
void Take(ConnectionSocket& record, std::int32_t received) {
  // Receive leaves receive_used alone; without this step the next call would write over the bytes
  // just read. The NUL needs one free byte behind the data.
  record.receive_used += static_cast<std::uint64_t>(received);
  record.receive_buffer[record.receive_used] = '\0';
}

std::string Received(const ConnectionSocket& record) { return std::string(record.receive_buffer.data()); }

TEST(ConnectionSocketTest, RecordTypeChoosesTheReceiveBufferAndANewRecordIsClosed) {
  // The clock has to exist before the records, since a new record stores the current second as its
  // last activity.
  corvane::clock::ManualClock clock(0, kWallStart);
  const struct {
    // Types without a size of their own, here 4 and -1, get the same 128 KiB as type 0.
    std::int32_t type;
    std::size_t size;
  } cases[] = {{0, 131072}, {1, 4096}, {2, 524288}, {3, 4096}, {4, 131072}, {-1, 131072}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const ConnectionSocket record(c.type);
    EXPECT_EQ(record.receive_buffer.size(), c.size);
    EXPECT_EQ(std::string(record.receive_buffer.data()), "");
    EXPECT_EQ(record.descriptor, -1);
    EXPECT_EQ(record.wants_write, 0);
    EXPECT_EQ(record.wants_read, 0);
    EXPECT_EQ(record.connect_window, 0);
    EXPECT_EQ(record.inactivity_watch, 1);
    EXPECT_EQ(record.last_activity, kWallStart / kSecond);
  }
}

TEST(ConnectionSocketTest, SendWithNothingPendingReportsEmptyWithoutASystemCall) {
  ConnectionSocket record(0);  // descriptor -1: a system call would set errno to EBADF
  // Nothing is pending when end is not above begin. The difference is still reported, unsigned: 4
  // - 9 wraps to 2^64 - 5, so callers have to look at empty before they use pending.
  const struct { std::uint64_t begin, end; } cases[] = {{0, 0}, {17, 17}, {9, 4}};
  for (const auto& c : cases) {
    record.send_begin = c.begin;
    record.send_end = c.end;
    bool empty = false;
    std::uint64_t pending = 99;
    errno = 0;
    EXPECT_EQ(record.Send(empty, pending), -1);
    EXPECT_TRUE(empty);
    EXPECT_EQ(pending, c.end - c.begin);
    EXPECT_EQ(errno, 0);
  }
}

TEST(ConnectionSocketTest, SendRefusesARangeBeyondTheBuffer) {
  ConnectionSocket record(0);
  // One byte past the buffer is enough to be refused. Both this and an empty range return -1; only
  // empty, preset here to the opposite, and EINVAL separate them.
  record.send_end = ConnectionSocket::kSendBufferSize + 1;
  bool empty = true;
  std::uint64_t pending = 0;
  EXPECT_EQ(record.Send(empty, pending), -1);
  EXPECT_FALSE(empty);
  EXPECT_EQ(errno, EINVAL);
}

TEST(ConnectionSocketTest, ExchangesBytesWithAPeerAndSeesItsClose) {
  HostCapture host;
  LoopbackPair pair;
  ConnectionSocket record(0);
  record.name = "Device(127.0.0.1:80)";
  record.descriptor = pair.ReleaseClient();

  const std::string request = "GET /cgi-bin/admin/getparam.cgi HTTP/1.0\r\n\r\n";
  Load(record, request);
  bool empty = true;
  std::uint64_t pending = 0;
  ASSERT_EQ(record.Send(empty, pending), static_cast<std::int32_t>(request.size()));
  EXPECT_FALSE(empty);
  EXPECT_EQ(record.send_begin, 0u) << "the owner moves the offsets";
  EXPECT_EQ(pair.PeerRead(request.size()), request);

  bool full = true;
  std::uint64_t remaining = 0;
  // No data yet gives -1 with EAGAIN, whereas the peer's close further down gives 0. An owner that
  // treats both alike would drop a live connection.
  EXPECT_EQ(record.Receive(full, remaining), -1);
  EXPECT_EQ(errno, EAGAIN) << "nothing to read must not block";
  EXPECT_FALSE(full);

  pair.PeerWrite("HTTP/1.0 200 OK\r\n");
  ASSERT_TRUE(WaitReadable(record.descriptor));
  std::int32_t got = record.Receive(full, remaining);
  ASSERT_GT(got, 0);
  Take(record, got);
  pair.PeerWrite("\r\n");
  ASSERT_TRUE(WaitReadable(record.descriptor));
  // The second read lands behind the first: 17 bytes and then 2 make the 19 checked below.
  got = record.Receive(full, remaining);
  ASSERT_GT(got, 0);
  Take(record, got);
  EXPECT_EQ(Received(record), "HTTP/1.0 200 OK\r\n\r\n");
  EXPECT_EQ(record.receive_used, 19u);

  pair.CloseServer();
  ASSERT_TRUE(WaitReadable(record.descriptor));
  EXPECT_EQ(record.Receive(full, remaining), 0);
  record.Close();
}

TEST(ConnectionSocketTest, ReceiveGrowsTheBufferWhenLessThan4KAreFree) {
  HostCapture host;
  LoopbackPair pair;
  ConnectionSocket record(0);
  record.name = "cam";
  record.descriptor = pair.ReleaseClient();
  // Leaves 131072 - 127000 = 4072 bytes free, just under 4096, so the buffer grows by 32768 to
  // 163840 before the read.
  record.receive_used = 127000;
  pair.PeerWrite("x");
  ASSERT_TRUE(WaitReadable(record.descriptor));

  bool full = true;
  std::uint64_t remaining = 0;
  ASSERT_EQ(record.Receive(full, remaining), 1);
  EXPECT_EQ(record.receive_buffer.size(), 163840u);
  EXPECT_EQ(record.receive_buffer[127000], 'x');
  EXPECT_EQ(record.receive_buffer[127001], '\0') << "grown bytes are zero";
  // The log line gives the capacity, which the vector may choose larger than its size, so the
  // expected text asks the vector instead of naming a number.
  const std::string line = "(cam) : Remaining buffer is less than 4K, increased buffer size to " +
                           std::to_string(record.receive_buffer.capacity());
  EXPECT_EQ(host.Logs(), std::vector<std::string>{line});
  record.Close();
}

TEST(ConnectionSocketTest, ReceiveAtTheLimitReportsFullAndLogsTwice) {
  HostCapture host;
  ConnectionSocket record(2);
  record.name = "cam,stream";
  record.receive_buffer.resize(ConnectionSocket::kReceiveLimit);
  // Only the last byte is free, and it is kept back for the NUL, so remaining is 0 and the record
  // counts as full. The descriptor is -1: a recv would have set errno to EBADF.
  record.receive_used = ConnectionSocket::kReceiveLimit - 1;
  bool full = false;
  std::uint64_t remaining = 7;
  errno = 0;
  EXPECT_EQ(record.Receive(full, remaining), -1);
  EXPECT_TRUE(full);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(errno, 0) << "no system call";
  EXPECT_EQ(record.receive_buffer.size(), ConnectionSocket::kReceiveLimit);
  const std::string line = "(cam,stream) : Max video buffer size of 4194304 has been reached";
  // One call logs the same line twice, and both copies are expected.
  EXPECT_EQ(host.Logs(), (std::vector<std::string>{line, line}));
  const auto records = host.Records(kHostRecordLog);
  ASSERT_EQ(records.size(), 2u);
}

TEST(ConnectionSocketTest, GrowthStopsAtItsLimitForEachStartingSize) {
  HostCapture host;
  const struct {
    std::int32_t type;
    // Growth goes in steps of 32768 and stops once the size has reached the limit. From 131072 it
    // takes 124 steps and from 524288 it takes 112, both ending exactly on 4194304. From 4096 the
    // size after 127 steps is 4165632, still below the limit, so one more step ends 4096 bytes
    // above it.
    std::size_t final_size;
  } cases[] = {{0, 4194304}, {2, 4194304}, {1, 4198400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    ConnectionSocket record(c.type);  // descriptor -1: every recv fails, growth still happens
    // 200 rounds exceed the 128 steps that the smallest buffer needs, so the size has settled by
    // the end.
    for (int i = 0; i < 200; ++i) {
      record.receive_used = record.receive_buffer.size() - 1;
      bool full = false;
      std::uint64_t remaining = 0;
      record.Receive(full, remaining);
    }
    EXPECT_EQ(record.receive_buffer.size(), c.final_size);
  }
}

TEST(ConnectionSocketTest, CloseClearsTheExchangeButKeepsWindowActivityAndBuffer) {
  HostCapture host;
  LoopbackPair pair;
  ConnectionSocket record(1);
  record.name = "cam";
  const int fd = pair.ReleaseClient();
  record.descriptor = fd;
  record.wants_read = record.wants_write = 1;
  record.send_begin = 3;
  record.send_end = 8;
  // Larger than the 4096 bytes of type 1, to show that Close does not shrink a buffer that has
  // grown.
  record.receive_buffer.resize(40000);
  record.receive_used = 12;
  record.connect_window = 1;
  record.connect_window_start = 1234;
  record.last_activity = 5678;

  record.Close();
  EXPECT_EQ(record.descriptor, -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor is closed";
  EXPECT_EQ(record.wants_read + record.wants_write, 0);
  EXPECT_EQ(record.send_begin + record.send_end + record.receive_used, 0u);
  // The window outlives Close; were it cleared here, closing a socket would end the wait before
  // the next connect.
  EXPECT_EQ(record.connect_window, 1);
  EXPECT_EQ(record.connect_window_start, 1234);
  EXPECT_EQ(record.last_activity, 5678);
  EXPECT_EQ(record.receive_buffer.size(), 40000u);
  // With the descriptor already -1 this does nothing, which is why exactly one log line is
  // expected.
  record.Close();
  EXPECT_EQ(host.Logs(), std::vector<std::string>{"cam: Closed socket (ID " + std::to_string(fd) + ")."});
}

// Runs the window tests on a manual clock. The test descriptor is shared between tests, so the
// destructor resets it; otherwise a changed seconds_per_connect would leak into later ones.
class ConnectWindowTest : public ::testing::Test {
 protected:
  ~ConnectWindowTest() override { corvane::test::Descriptor().Reset(); }
  corvane::clock::ManualClock clock_{0, kWallStart};
};

TEST_F(ConnectWindowTest, LastsSecondsPerConnectAndThenClosesForGood) {
  ConnectionSocket record(0);
  EXPECT_FALSE(record.IsWithinConnectWindow()) << "a new record connects at once";

  record.connect_window = 1;
  record.connect_window_start = ConnectionClockSeconds();
  // Time is compared in whole seconds: 299.5 still counts as 299 and lies inside the window of
  // 300.
  clock_.Advance(299 * kSecond + kSecond / 2);
  EXPECT_TRUE(record.IsWithinConnectWindow());
  clock_.Advance(kSecond / 2);
  // The query itself clears connect_window once the time is up, so a new start time alone does not
  // open the window again.
  EXPECT_FALSE(record.IsWithinConnectWindow());
  EXPECT_EQ(record.connect_window, 0);
  record.connect_window_start = ConnectionClockSeconds();
  EXPECT_FALSE(record.IsWithinConnectWindow()) << "stays closed until opened again";
}

TEST_F(ConnectWindowTest, FollowsTheDescriptorsSettingAndIgnoresTheSignOfTheDifference) {
  corvane::test::Descriptor().seconds_per_connect = 20;
  ConnectionSocket record(0);
  record.connect_window = 1;
  // The start lies 19 seconds ahead of the clock. The difference counts without its sign, so 19 is
  // below 20 and inside, while 20 is outside. A clock set back therefore cannot stretch the wait
  // without limit.
  record.connect_window_start = ConnectionClockSeconds() + 19;  // the wall clock was set back
  EXPECT_TRUE(record.IsWithinConnectWindow());
  record.connect_window_start = ConnectionClockSeconds() + 20;
  EXPECT_FALSE(record.IsWithinConnectWindow());

  // The failed query above cleared the flag, so it has to be set again before the forward
  // direction is tried.
  record.connect_window = 1;
  record.connect_window_start = ConnectionClockSeconds();
  clock_.Advance(19 * kSecond);
  EXPECT_TRUE(record.IsWithinConnectWindow());
  clock_.Advance(kSecond);
  EXPECT_FALSE(record.IsWithinConnectWindow());
}

TEST(ConnectionSocketTest, SendingToAPeerThatClosedFailsWithoutSigpipe) {
  struct sigaction action {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &action), 0);
  ASSERT_EQ(action.sa_handler, SIG_DFL) << "the test needs SIGPIPE at its default action, which ends the process";

  HostCapture host;
  LoopbackPair pair;
  ConnectionSocket record(0);
  record.descriptor = pair.ReleaseClient();
  pair.CloseServer();

  // The first send after the peer's close may still be accepted; the peer's reset makes the next one fail.
  std::int32_t result = 0;
  for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) {
    Load(record, "GET / HTTP/1.0\r\n\r\n");
    bool empty = false;
    std::uint64_t pending = 0;
    result = record.Send(empty, pending);
  }
  EXPECT_EQ(result, -1);
  // Which error comes depends on whether the reset is reported by this send or was already taken
  // from the socket.
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
  record.Close();
}

TEST(ConnectionSocketTest, ServesADescriptorAboveTheFdSetSize) {
  // Above the 1024 descriptors of a standard fd_set, where the plain FD_SET macros would write
  // outside the set.
  constexpr int kHigh = 1500;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur <= kHigh) {
    // Descriptors must be below the soft limit, so 1500 needs at least 1501. The hard limit caps
    // the raise, and the test is skipped if that is not enough.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kHigh + 1);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur <= kHigh || corvane::SelectSetCapacity() <= kHigh) GTEST_SKIP() << "descriptor limit too low";

  HostCapture host;
  LoopbackPair pair;
  ASSERT_EQ(dup2(pair.client(), kHigh), kHigh);
  // The copy at 1500 is now the only client end, so the record alone decides when the connection
  // closes.
  pair.CloseClient();
  ConnectionSocket record(0);
  record.name = "high";
  record.descriptor = kHigh;

  corvane::SelectSets sets;
  sets.Clear(kHigh);
  ASSERT_TRUE(corvane::FdAdd(kHigh, sets.write()));
  timeval wait{5, 0};
  ASSERT_EQ(select(kHigh + 1, nullptr, sets.write(), nullptr, &wait), 1);
  ASSERT_TRUE(corvane::FdIsSet(kHigh, sets.write()));
  Load(record, "ping");
  bool empty = false;
  std::uint64_t pending = 0;
  ASSERT_EQ(record.Send(empty, pending), 4);
  EXPECT_EQ(pair.PeerRead(4), "ping");

  pair.PeerWrite("pong");
  sets.Clear(kHigh);
  corvane::FdAdd(kHigh, sets.read());
  // Linux select writes the time left into the timeval and overwrites the sets, so both are
  // prepared anew before the second call.
  wait = {5, 0};
  ASSERT_EQ(select(kHigh + 1, sets.read(), nullptr, nullptr, &wait), 1);
  ASSERT_TRUE(corvane::FdIsSet(kHigh, sets.read()));
  bool full = false;
  std::uint64_t remaining = 0;
  const std::int32_t got = record.Receive(full, remaining);
  ASSERT_EQ(got, 4);
  Take(record, got);
  EXPECT_EQ(Received(record), "pong");

  record.Close();
  EXPECT_EQ(fcntl(kHigh, F_GETFD), -1);
}

}  // namespace
