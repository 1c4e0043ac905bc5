/*
 * Drives a configuration connection from the building of a request to its end. AddParam collects
 * encoded items, SendRequest turns them into one queued text, and Process connects and moves that
 * text into the socket's send buffer. When Process fails, the caller runs EndFailedExchange, or
 * Restart to drop everything. The tests look at the queue, the state and the socket record between
 * these calls, and read status events from the captured host.
 */
#include "camera/cgi/config_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera/loopback_camera.h"
#include "platform/clock.h"
#include "support/host_capture.h"

namespace {

using corvane::test::HostCapture;
using corvane::test::LoopbackCamera;

constexpr std::int64_t kSecond = 1'000'000'000;
// The end of a GET request without credentials. The header line stays, with an empty value, and
// the whole tail is 30 bytes long, which the buffer test counts on.
constexpr const char* kNoAuthorization = " HTTP/1.0\r\nAuthorization: \r\n\r\n";

// Makes the connection concrete by storing each parsed answer. The 7 given to the base class comes
// back as the Number attribute of the status events.
class TestConnection final : public CHTTPConfigConnection {
 public:
  TestConnection() : CHTTPConfigConnection(7) {}
  void ParseCameraParameters(const CameraParams& params) override { answers.push_back(params); }
  std::vector<CameraParams> answers;
};

// Gives an empty text for an empty queue, so that a request that was not queued shows up as a
// failed comparison instead of a call of back() on an empty container.
std::string Queued(TestConnection& connection) {
  return connection.queue().empty() ? std::string() : connection.queue().back();
}

TEST(ConfigConnectionTest, SendRequestBuildsOneHttp10Request) {
  struct Case {
    const char* name;
    const char* user;
    std::vector<std::pair<const char*, const char*>> params;
    const char* line;
    std::string text;
  };
  // Items go behind a question mark for GET and into the body for POST. Content-Length counts only
  // the items: k=v makes 3, without the line break that follows. A user with an empty password
  // still gets a Basic value, while an empty user leaves the header empty.
  const Case cases[] = {
      {"all parameters, user without password",
       "root",
       {},
       "GET /cgi-bin/admin/getparam.cgi",
       "GET /cgi-bin/admin/getparam.cgi HTTP/1.0\r\nAuthorization: Basic cm9vdDo=\r\n\r\n"},
      {"no credentials: empty authorization", "", {}, "GET /x", std::string("GET /x") + kNoAuthorization},
      {"query joined with &",
       "",
       {{"system_ntp", "10.0.0.1"}, {"system_updateinterval", "3600"}},
       "GET /cgi-bin/admin/setparam.cgi",
       std::string("GET /cgi-bin/admin/setparam.cgi?system_ntp=10.0.0.1&system_updateinterval=3600") +
           kNoAuthorization},
      {"post carries the items as its body",
       "",
       {{"k", "v"}},
       "POST /cgi-bin/admin/setparam.cgi",
       "POST /cgi-bin/admin/setparam.cgi HTTP/1.0\r\nContent-Length: 3\r\nAuthorization: \r\n\r\nk=v\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestConnection connection;
    connection.SetCredentials(c.user, "");
    for (const auto& [name, value] : c.params) connection.AddParam(name, value);
    connection.SendRequest(c.line);
    ASSERT_EQ(connection.queue().size(), 1u);
    EXPECT_EQ(connection.queue().front(), c.text);
    // SendRequest uses up the collected items, so they cannot leak into the next request.
    EXPECT_FALSE(connection.HasPendingParams());
  }
}

TEST(ConfigConnectionTest, AnyOtherRequestLineQueuesNothingAndDropsTheItems) {
  TestConnection connection;
  connection.AddParam("a", 1);
  connection.SendRequest("PUT /x");
  EXPECT_TRUE(connection.queue().empty());
  EXPECT_FALSE(connection.HasPendingParams());
  // The second request proves the drop: had a=1 survived the refused line, it would appear here as
  // a query.
  connection.SendRequest("GET /y");
  EXPECT_EQ(Queued(connection), std::string("GET /y") + kNoAuthorization);
}

// Host and camera text cannot end a value, add a parameter or a header line, and is never encoded twice.
TEST(ConfigConnectionTest, AddParamEncodesOnlyWhatWouldEndOrSplitAValue) {
  const struct {
    const char* name;
    const char* value;
    const char* item;
  } cases[] = {
      {"blank", "x y", "b=x%20y"},
      {"ampersand", "a&c=1", "b=a%26c=1"},
      {"hash", "a#b", "b=a%23b"},
      {"percent, not decoded first", "%41", "b=%2541"},
      {"line break", "x\r\nHost: evil", "b=x%0D%0AHost:%20evil"},
      {"tab and other controls", "a\tb\x01", "b=a%09b%01"},
      {"non-ASCII", "caf\xC3\xA9", "b=caf%C3%A9"},
      {"delete", "a\x7F", "b=a%7F"},
      {"polygon commas as they are", "10,20,10,80,90,80,90,20", "b=10,20,10,80,90,80,90,20"},
      {"other punctuation as it is", "a.b:c/d=e+f~g", "b=a.b:c/d=e+f~g"},
      {"empty", "", "b="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestConnection connection;
    // A plain first item puts the tested one behind an ampersand, so an unencoded ampersand in the
    // value would read as a third parameter.
    connection.AddParam("a", 1);
    connection.AddParam("b", c.value);
    connection.SendRequest("GET /x");
    EXPECT_EQ(Queued(connection), std::string("GET /x?a=1&") + c.item + kNoAuthorization);
  }
}

TEST(ConfigConnectionTest, AddParamEncodesTheNameAndWritesNumbersInDecimal) {
  TestConnection connection;
  // Names go through the same encoding as values: the blank becomes %20 and the ampersand %26,
  // while the number is written with its sign.
  connection.AddParam("odd name&x", -5);
  connection.AddParam(std::string("n"), std::string("v w"));
  connection.SendRequest("GET /x");
  EXPECT_EQ(Queued(connection), std::string("GET /x?odd%20name%26x=-5&n=v%20w") + kNoAuthorization);
}

// A request of 1023 bytes fills the send buffer but for its NUL; one byte more is refused.
TEST(ConfigConnectionTest, RequestsLongerThanTheSendBufferAreRefused) {
  HostCapture host;
  LoopbackCamera camera;
  const std::size_t overhead = std::string(kNoAuthorization).size();
  for (const std::size_t length : {std::size_t{1023}, std::size_t{1024}}) {
    SCOPED_TRACE(length);
    TestConnection connection;
    connection.SetHost("127.0.0.1");
    connection.SetPort(camera.port());
    // Five bytes of "GET /" and the 30 of the tail leave 988 letters for a request of 1023 bytes,
    // and 989 for 1024.
    const std::string line = "GET /" + std::string(length - overhead - 5, 'a');
    connection.SendRequest(line.c_str());
    ASSERT_EQ(connection.queue().front().size(), length);
    // A second request in the queue shows which entry is removed, and when.
    connection.SendRequest("GET /next");

    // The old text must be gone after a successful call, so Process clears the error itself.
    std::string error = "stale";
    const bool ok = connection.Process(error);
    ConnectionSocket& socket = connection.socket();
    if (length == 1023) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(error, "");
      // One call connects and fills the buffer. The request has left the queue by then, and
      // wants_write asks for the socket to be served when it can be written.
      EXPECT_EQ(connection.state(), CHTTPConfigConnection::State::kSending);
      EXPECT_EQ(std::string(socket.send_buffer.data()), line + kNoAuthorization);
      EXPECT_EQ(socket.send_end, 1023u);
      EXPECT_EQ(socket.wants_write, 1);
      EXPECT_EQ(connection.queue().size(), 1u);
    } else {
      EXPECT_FALSE(ok);
      // The text is cut to 255 bytes.
      EXPECT_EQ(error, ("Invalid URL request length - " + line).substr(0, 255));
      EXPECT_EQ(connection.state(), CHTTPConfigConnection::State::kRefused);
      // A refusal leaves both requests queued; the first one goes only when the failed exchange is
      // ended.
      EXPECT_EQ(connection.queue().size(), 2u);
      // A refused state is not one the machine knows how to leave: said once, then silently.
      EXPECT_FALSE(connection.Process(error));
      EXPECT_EQ(error, "Unsupported process state. Disabling this connection object.");
      EXPECT_FALSE(connection.Process(error));
      EXPECT_EQ(error, "");
      // Ending the failed exchange drops the refused request and keeps the next.
      connection.EndFailedExchange();
      EXPECT_EQ(connection.state(), CHTTPConfigConnection::State::kIdle);
      ASSERT_EQ(connection.queue().size(), 1u);
      EXPECT_EQ(connection.queue().front(), std::string("GET /next") + kNoAuthorization);
      // Ending the exchange also gives up the socket, so the next request starts with a new
      // connect.
      EXPECT_EQ(socket.descriptor, -1);
    }
  }
}

TEST(ConfigConnectionTest, AFailedConnectKeepsTheRequestQueued) {
  HostCapture host;
  TestConnection connection;
  // Neither host nor port is set, so the connect fails before any network is involved, and the
  // missing host leaves two blanks in a row in the message.
  connection.SendRequest("GET /x");
  std::string error;
  EXPECT_FALSE(connection.Process(error));
  EXPECT_EQ(error, "Failed to establish HTTP channel to  (no address and/or port specified).");
  EXPECT_EQ(connection.state(), CHTTPConfigConnection::State::kIdle);
  EXPECT_EQ(connection.queue().size(), 1u);
  connection.EndFailedExchange();
  EXPECT_TRUE(connection.IsIdle());
}

TEST(ConfigConnectionTest, RestartDropsEverythingAndOpensTheWindowOnce) {
  HostCapture host;
  corvane::clock::ManualClock clock(0, 1'000'000 * kSecond);
  TestConnection connection;
  connection.AddParam("a", 1);
  connection.SendRequest("GET /x");
  // One request is queued and one item still waits for its request, so both kinds of leftover are
  // there for Restart to drop.
  connection.AddParam("b", 2);

  EXPECT_TRUE(connection.Restart());
  ConnectionSocket& socket = connection.socket();
  EXPECT_TRUE(connection.IsIdle());
  EXPECT_FALSE(connection.HasPendingParams());
  EXPECT_EQ(socket.connect_window, 1);
  // The start is kept in whole seconds of the wall clock, here the second value given to the
  // manual clock divided by a billion.
  EXPECT_EQ(socket.connect_window_start, 1'000'000);

  // A later Restart must not move the start. Otherwise repeated restarts would keep the window
  // open without end.
  clock.Advance(10 * kSecond);
  connection.Restart();
  EXPECT_EQ(socket.connect_window_start, 1'000'000);
  EXPECT_TRUE(connection.AnySocketWithinConnectWindow());
  connection.ClearConnectWindow();
  EXPECT_FALSE(connection.AnySocketWithinConnectWindow());
}

TEST(ConfigConnectionTest, StatusEventsAreSentOnChangeOnly) {
  HostCapture host;
  TestConnection connection;
  // A new connection already counts as having status -1, so setting it is no change.
  connection.SetStatus(-1);
  EXPECT_TRUE(host.Documents(kHostRecordEvent).empty());
  // The five calls hold three changes, to 0, to 401 and back to 0, and a repeated value sends
  // nothing.
  for (const std::int32_t status : {0, 0, 401, 401, 0}) connection.SetStatus(status);
  const std::vector<std::string> events = host.Documents(kHostRecordEvent);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_NE(events[0].find("Number=\"7\""), std::string::npos) << events[0];
  EXPECT_NE(events[0].find("Status=\"0\""), std::string::npos) << events[0];
  EXPECT_NE(events[1].find("Status=\"401\""), std::string::npos) << events[1];
}

}  // namespace
