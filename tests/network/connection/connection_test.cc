/*
 * Exercises the base connection through a minimal subclass: credentials, socket creation, the
 * local address, the connect windows of its records, clean-up, and one complete HTTP exchange.
 * SetCamera only stores the address and credentials, so BuildAuthorization has to follow before
 * the header value is read. CreateSocket returns a descriptor that the test either closes or hands
 * to a record, whose connection then closes it on destruction. The last exchange plays the owner's
 * part and moves the record's offsets around Send, Receive and ParseHttpResponse.
 */
#include "network/connection/connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/util/base64.h"
#include "network/loopback_pair.h"
#include "platform/clock.h"
#include "platform/select/select_sets.h"
#include "support/host_capture.h"
#include "support/loopback_http_server.h"
#include "support/test_descriptor.h"

namespace {

using corvane::test::HostCapture;
using corvane::test::LoopbackHttpServer;
using corvane::test::LoopbackListener;
using corvane::test::WaitReadable;

constexpr std::int64_t kSecond = 1'000'000'000;

// The smallest complete connection: records 0..count-1, named after the connection.
class TestConnection final : public CConnection {
 public:
  explicit TestConnection(int count = 1, std::int32_t type = ConnectionSocket::kTypeConfig) {
    for (int id = 0; id < count; ++id) AddSocket(id, type);
    initialised_ = 1;
  }
  // The records log under their own name, so the connection's name is copied into each of them.
  void SetName(const std::string& name) override {
    name_ = name;
    for (auto& [id, record] : sockets_) record->name = name;
  }
  bool Process(std::string& error) override {
    error.clear();
    return true;
  }
  bool IsConnected() override { return false; }
  bool Restart() override { return true; }

  void SetCamera(const std::string& host, std::uint32_t port, const std::string& user, const std::string& password) {
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
  }
};

// Counts by asking fcntl about each number below 4096. Equal counts before and after a call show
// that it left no descriptor open; higher numbers are not seen.
int OpenDescriptorCount() {
  int count = 0;
  for (int fd = 0; fd < 4096; ++fd) count += fcntl(fd, F_GETFD) != -1 ? 1 : 0;
  return count;
}

// The colon is encoded even when one side is empty: "root:" gives cm9vdDo= and ":pw" gives OnB3.
// Only when both are empty is there no value at all. One connection serves all cases, so each call
// must replace the previous value.
TEST(ConnectionTest, BuildAuthorizationGivesBasicCredentialsOrNothing) {
  const struct {
    const char* user;
    const char* password;
    const char* value;
  } cases[] = {
      {"", "", ""},
      {"root", "", "Basic cm9vdDo="},
      {"", "pw", "Basic OnB3"},
      {"root", "pass", "Basic cm9vdDpwYXNz"},
  };
  TestConnection connection;
  for (const auto& c : cases) {
    connection.SetCamera("cam", 80, c.user, c.password);
    connection.BuildAuthorization();
    EXPECT_EQ(connection.authorization(), c.value) << c.user << ":" << c.password;
  }
}

TEST(ConnectionTest, BuildAuthorizationCutsCredentialsTo2047Bytes) {
  TestConnection connection;
  connection.SetCamera("cam", 80, "admin", std::string(3000, 'p'));
  connection.BuildAuthorization();
  const std::string value = connection.authorization();
  ASSERT_EQ(value.rfind("Basic ", 0), 0u);
  const std::string plain = Base64DecodeString(value.substr(6));
  // The limit applies to user, colon and password together, before encoding: "admin:" takes 6
  // bytes and leaves 2041 of the 3000 password characters.
  EXPECT_EQ(plain, "admin:" + std::string(2047 - 6, 'p'));
}

TEST(ConnectionTest, CredentialsNeverReachTheLog) {
  HostCapture host;
  LoopbackListener listener;
  {
    // The inner scope ends before the log is read, so the lines written by the destructor are
    // searched too.
    TestConnection connection;
    connection.SetName("Device(127.0.0.1)");
    connection.SetCamera("127.0.0.1", listener.port(), "root", "s3cret-Pa55");
    connection.BuildAuthorization();
    std::string error;
    ConnectionSocket& record = *connection.Socket(0);
    record.descriptor = CConnection::CreateSocket(connection.host(), connection.port(), false, error);
    ASSERT_GE(record.descriptor, 0) << error;
    connection.CaptureLocalAddress(record.descriptor);
    record.Close();
    // This second socket stays open on purpose, leaving the destructor something to close and log.
    record.descriptor = CConnection::CreateSocket(connection.host(), connection.port(), false, error);
  }
  // The Base64 form reveals the password as well as the plain text does, so both are searched for.
  const std::string encoded = Base64EncodeString("root:s3cret-Pa55");
  const std::vector<std::string> logs = host.Logs();
  // Without any line the loop below would pass without having checked anything.
  ASSERT_FALSE(logs.empty());
  for (const std::string& line : logs) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(line.find(encoded), std::string::npos) << line;
  }
}

TEST(ConnectionTest, CreateSocketFailuresGiveTheirTextAndLeaveNoSocket) {
  HostCapture host;
  // An empty host or port 0 is refused up front, for a server too. A TCP connect to the broadcast
  // address fails at once with ENETUNREACH, which reaches the failure after the socket was made
  // without needing a remote host.
  const struct {
    const char* host;
    std::uint32_t port;
    bool server;
    std::string error;
  } cases[] = {
      {"", 80, false, "no address and/or port specified"},
      {"127.0.0.1", 0, false, "no address and/or port specified"},
      {"", 8080, true, "no address and/or port specified"},
      {"bad host!", 80, false, "getaddrinfo() error  " + std::to_string(EAI_NONAME)},
      {"255.255.255.255", 80, false,
       "failed to establish connection to 255.255.255.255 (error " + std::to_string(ENETUNREACH) + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const int before = OpenDescriptorCount();
    std::string error = "stale";
    EXPECT_EQ(CConnection::CreateSocket(c.host, c.port, c.server, error), -1);
    EXPECT_EQ(error, c.error);
    // A failure after socket creation must close that socket, since the caller gets only -1 and
    // could not do it.
    EXPECT_EQ(OpenDescriptorCount(), before);
  }
  EXPECT_TRUE(host.Logs().empty());
}

TEST(ConnectionTest, CreateSocketServerFailsOnAPortInUse) {
  LoopbackListener listener;  // bound to 127.0.0.1, so every-address binding of its port fails
  std::string error;
  EXPECT_EQ(CConnection::CreateSocket("127.0.0.1", listener.port(), true, error), -1);
  EXPECT_EQ(error, "failed to bind server to port " + std::to_string(listener.port()) + " (error " +
                       std::to_string(EADDRINUSE) + ")");
}

TEST(ConnectionTest, CreateSocketServerListensOnEveryLocalAddress) {
  HostCapture host;
  // A port that is free now: the system's choice for a socket that is then closed.
  std::uint16_t port = 0;
  {
    LoopbackListener probe;
    port = probe.port();
  }
  std::string error = "stale";
  const int server = CConnection::CreateSocket("0.0.0.0", port, true, error);
  ASSERT_GE(server, 0) << error;
  EXPECT_EQ(error, "");
  EXPECT_NE(fcntl(server, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(host.Logs().empty()) << "a server socket is made without a log line";

  const int client = CConnection::CreateSocket("127.0.0.1", port, false, error);
  ASSERT_GE(client, 0) << error;
  // The listening socket does not block, so an accept before the connection has arrived would fail
  // instead of waiting.
  ASSERT_TRUE(WaitReadable(server));
  const int accepted = accept(server, nullptr, nullptr);
  EXPECT_GE(accepted, 0);
  close(accepted);
  close(client);
  close(server);
}

TEST(ConnectionTest, CreateSocketStartsANonBlockingClientConnect) {
  HostCapture host;
  LoopbackListener listener;
  std::string error = "stale";
  const int fd = CConnection::CreateSocket("127.0.0.1", listener.port(), false, error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(error, "");
  // The connect may still be under way when the call returns. A valid descriptor therefore does
  // not mean connected; the owner waits until select reports it writable.
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  const int accepted = listener.Accept();
  EXPECT_GE(accepted, 0);
  EXPECT_EQ(host.Logs(),
            std::vector<std::string>{"Created client socket ID " + std::to_string(fd) + " (address 127.0.0.1, port " +
                                     std::to_string(listener.port()) + ")."});
  close(accepted);
  close(fd);
}

TEST(ConnectionTest, CaptureLocalAddressRecordsTheLocalEndOnce) {
  LoopbackListener listener;
  TestConnection connection;
  connection.CaptureLocalAddress(-1);
  EXPECT_EQ(connection.local_address(), "") << "a failed query leaves it empty";

  std::string error;
  const int fd = CConnection::CreateSocket("127.0.0.1", listener.port(), false, error);
  ASSERT_GE(fd, 0);
  connection.CaptureLocalAddress(fd);
  EXPECT_EQ(connection.local_address(), "127.0.0.1");

  // Once set it is kept, even when asked about a socket with another local address.
  const int other = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  ASSERT_EQ(bind(other, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
  connection.CaptureLocalAddress(other);
  EXPECT_EQ(connection.local_address(), "127.0.0.1");
  close(other);
  close(fd);
}

TEST(ConnectionTest, ConnectWindowWalkStopsAtTheFirstOpenWindow) {
  corvane::clock::ManualClock clock(0, 1'700'000'000 * kSecond);
  TestConnection connection(3);
  EXPECT_FALSE(connection.AnySocketWithinConnectWindow());

  ConnectionSocket& open = *connection.Socket(1);
  ConnectionSocket& expired = *connection.Socket(2);
  open.connect_window = 1;
  open.connect_window_start = ConnectionClockSeconds();
  expired.connect_window = 1;
  // This window ran out long ago, but its flag is cleared only by a query. The walk finds record 1
  // open and stops, so record 2 keeps its flag.
  expired.connect_window_start = ConnectionClockSeconds() - 1000;
  EXPECT_TRUE(connection.AnySocketWithinConnectWindow());
  EXPECT_EQ(expired.connect_window, 1) << "records after the first open window are not tested";

  clock.Advance(300 * kSecond);
  // With 300 seconds gone no window stops the walk; it reaches each record and clears both flags.
  EXPECT_FALSE(connection.AnySocketWithinConnectWindow());
  EXPECT_EQ(open.connect_window, 0);
  EXPECT_EQ(expired.connect_window, 0);
}

TEST(ConnectionTest, DestructionClosesEverySocketInIdOrderAndTheCaptureFile) {
  HostCapture host;
  LoopbackListener listener;
  int capture_pipe[2];
  ASSERT_EQ(pipe(capture_pipe), 0);
  int replaced_pipe[2];
  ASSERT_EQ(pipe(replaced_pipe), 0);
  std::vector<int> fds;
  {
    TestConnection connection(3);
    connection.SetName("cam");
    std::string error;
    // Opened as 2 and then 0, so closing in the order of opening would give other log lines than
    // closing by ID. Record 1 has no socket and must log nothing.
    for (int id : {2, 0}) {
      const int fd = CConnection::CreateSocket("127.0.0.1", listener.port(), false, error);
      ASSERT_GE(fd, 0);
      connection.Socket(id)->descriptor = fd;
    }
    fds = {connection.Socket(0)->descriptor, connection.Socket(2)->descriptor};
    // fdopen ties the pipe's write end to the FILE, and the connection closes that FILE when it is
    // replaced or the connection is destroyed. Only the read ends remain for the test to close.
    connection.SetCaptureFile(fdopen(replaced_pipe[1], "w"));
    connection.SetCaptureFile(fdopen(capture_pipe[1], "w"));
    char byte;
    // A read of 0 bytes means that no write end is open any more. Were the file still open, the
    // read would block.
    EXPECT_EQ(read(replaced_pipe[0], &byte, 1), 0) << "a replaced capture file is closed";
    // Drops the lines about socket creation, so that only the destructor's lines are compared.
    host.Clear();
  }
  EXPECT_EQ(host.Logs(), (std::vector<std::string>{"cam: Closed socket (ID " + std::to_string(fds[0]) + ").",
                                                   "cam: Closed socket (ID " + std::to_string(fds[1]) + ")."}));
  for (int fd : fds) EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  char byte;
  EXPECT_EQ(read(capture_pipe[0], &byte, 1), 0) << "the capture file is closed";
  close(capture_pipe[0]);
  close(replaced_pipe[0]);
}

TEST(ConnectionTest, ExchangesARequestWithAnHttpServer) {
  HostCapture host;
  const std::string body = "system_hostname='cam one'\r\nsystem_ledoff=0\r\n";
  LoopbackHttpServer server({.response = LoopbackHttpServer::OkResponse(body)});
  TestConnection connection;
  connection.SetName("Device(127.0.0.1)");
  connection.SetCamera("127.0.0.1", server.port(), "root", "pw");
  connection.BuildAuthorization();
  ConnectionSocket& record = *connection.Socket(0);
  std::string error;
  record.descriptor = CConnection::CreateSocket(connection.host(), connection.port(), false, error);
  ASSERT_GE(record.descriptor, 0) << error;
  const std::string request =
      "GET /cgi-bin/admin/getparam.cgi HTTP/1.0\r\nAuthorization: " + connection.authorization() + "\r\n\r\n";
  // copy adds no NUL; send_end alone marks where the request stops.
  request.copy(record.send_buffer.data(), request.size());
  record.send_end = request.size();
  record.wants_write = 1;

  // The owner's select work, as the device does it, until the answer is complete.
  corvane::SelectSets sets;
  bool ok = false;
  HttpFields fields;
  std::uint64_t body_offset = 0;
  // The loop ends when the parser returns a body offset. The cap of 200 passes keeps an answer
  // that never completes from running on.
  for (int pass = 0; pass < 200 && body_offset == 0; ++pass) {
    sets.Clear(record.descriptor);
    if (record.wants_write) corvane::FdAdd(record.descriptor, sets.write());
    if (record.wants_read) corvane::FdAdd(record.descriptor, sets.read());
    timeval wait{5, 0};
    ASSERT_GT(select(record.descriptor + 1, sets.read(), sets.write(), nullptr, &wait), 0);
    bool flag = false;
    std::uint64_t count = 0;
    if (corvane::FdIsSet(record.descriptor, sets.write())) {
      const std::int32_t sent = record.Send(flag, count);
      ASSERT_GT(sent, 0);
      record.send_begin += static_cast<std::uint64_t>(sent);
      // A send may take only part of the request. Reading is switched on only when the offsets
      // meet, until then the rest goes out on the next pass.
      if (record.send_begin == record.send_end) {
        record.wants_write = 0;
        record.wants_read = 1;
      }
    }
    if (corvane::FdIsSet(record.descriptor, sets.read())) {
      const std::int32_t got = record.Receive(flag, count);
      ASSERT_GT(got, 0) << "the server closed before the answer was complete";
      record.receive_used += static_cast<std::uint64_t>(got);
      // The parser gets a bare pointer and no length, so the NUL has to be in place before each
      // call.
      record.receive_buffer[record.receive_used] = '\0';
      // Returns 0 while the answer is incomplete, so the whole buffer is parsed again after each
      // read.
      body_offset = CConnection::ParseHttpResponse(record.receive_buffer.data(), ok, error, fields, true);
    }
  }
  ASSERT_NE(body_offset, 0u);
  EXPECT_TRUE(ok);
  // The error text is filled on success too, so ok has to decide, not whether the text is empty.
  EXPECT_EQ(error, "200 - OK");
  // Header lines and the name=value pairs of the body end up in the same fields, and the quotes
  // around a body value are removed.
  EXPECT_EQ(fields["system_hostname"], "cam one");
  EXPECT_EQ(fields["system_ledoff"], "0");
  EXPECT_EQ(fields["Connection"], "close");
  ASSERT_EQ(server.request_heads().size(), 1u);
  EXPECT_EQ(server.request_heads()[0], request);
}

TEST(ConnectionTest, Base64EncodeToStringStopsAt3072Bytes) {
  EXPECT_EQ(Base64EncodeToString("root:pw"), "cm9vdDpwdw==");
  // 3072 bytes are 1024 groups of 3 and give 4096 characters. One byte more yields an empty
  // string, not a shortened one; credentials, cut to 2047 bytes, stay below that.
  EXPECT_EQ(Base64EncodeToString(std::string(3072, 'a')).size(), 4096u);
  EXPECT_EQ(Base64EncodeToString(std::string(3073, 'a')), "");
}

}  // namespace
