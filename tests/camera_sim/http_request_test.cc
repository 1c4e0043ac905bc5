// The camera's own reading of requests and of Basic authorization, as tables.
#include "camera/http_request.h"

#include <gtest/gtest.h>

#include "camera/basic_authorization.h"
#include "camera/query.h"

namespace corvane::camera_sim {
namespace {

using Outcome = RequestReading::Outcome;

// Fields that do not apply to a row's outcome are filled with 0 or "" and are not compared. A
// complete row that leaves `left` out therefore demands that the reader consumed every byte it was
// given.
struct Case {
  const char* name;
  std::string bytes;
  Outcome outcome;
  int status;             // kBad
  const char* target;     // kComplete
  const char* body;       // kComplete
  const char* left = "";  // kComplete: the bytes after the request
};

TEST(ReadRequest, Cases) {
  // The path alone already holds kMaxHeadBytes characters, so this head is over the limit wherever
  // it ends. The last row sends the same start without an end: it must be refused with 431 and not
  // reported as incomplete, since waiting for the end would mean buffering on past the limit.
  const std::string long_head = "GET /" + std::string(kMaxHeadBytes, 'a') + " HTTP/1.0\r\n\r\n";
  const Case cases[] = {
      {"plain", "GET /a?b=1 HTTP/1.0\r\n\r\n", Outcome::kComplete, 0, "/a?b=1", ""},
      {"blanks in the query", "GET /a?b=x y&c= z HTTP/1.0\r\nAuthorization: \r\n\r\n", Outcome::kComplete, 0,
       "/a?b=x y&c= z", ""},
      {"bare line feeds", "GET /a HTTP/1.1\nHost: x\n\n", Outcome::kComplete, 0, "/a", ""},
      {"a body", "POST /a HTTP/1.0\r\ncontent-length: 3\r\n\r\nk=v", Outcome::kComplete, 0, "/a", "k=v"},
      {"bytes after the request stay", "POST /a HTTP/1.0\r\nContent-Length: 1\r\n\r\nxyz", Outcome::kComplete, 0, "/a",
       "x", "yz"},
      {"head not ended", "GET /a HTTP/1.0\r\nHost: x\r\n", Outcome::kIncomplete, 0, "", ""},
      {"body not complete", "POST /a HTTP/1.0\r\nContent-Length: 10\r\n\r\n12345", Outcome::kIncomplete, 0, "", ""},
      {"two words", "GET /a\r\n\r\n", Outcome::kBad, 400, "", ""},
      {"no path", "GET a HTTP/1.0\r\n\r\n", Outcome::kBad, 400, "", ""},
      {"not HTTP", "GET /a RTSP/1.0\r\n\r\n", Outcome::kBad, 400, "", ""},
      {"another version", "GET /a HTTP/2.0\r\n\r\n", Outcome::kBad, 505, "", ""},
      {"folded header", "GET /a HTTP/1.0\r\nX: 1\r\n 2\r\n\r\n", Outcome::kBad, 400, "", ""},
      {"header without colon", "GET /a HTTP/1.0\r\nX 1\r\n\r\n", Outcome::kBad, 400, "", ""},
      {"two lengths", "POST /a HTTP/1.0\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", Outcome::kBad, 400, "",
       ""},
      {"length not a number", "POST /a HTTP/1.0\r\nContent-Length: 1x\r\n\r\nab", Outcome::kBad, 400, "", ""},
      {"chunked", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Outcome::kBad, 501, "", ""},
      {"body too long", "POST /a HTTP/1.0\r\nContent-Length: 65537\r\n\r\n", Outcome::kBad, 413, "", ""},
      {"length beyond any size", "POST /a HTTP/1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n", Outcome::kBad,
       413, "", ""},
      {"head too long", long_head, Outcome::kBad, 431, "", ""},
      {"head too long, not yet ended", "GET /" + std::string(kMaxHeadBytes, 'a'), Outcome::kBad, 431, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RequestReading reading = ReadRequest(c.bytes);
    // ASSERT leaves the whole test, so the first row with a wrong outcome keeps the later rows
    // from running; the EXPECT checks below let the loop go on.
    ASSERT_EQ(reading.outcome, c.outcome);
    if (c.outcome == Outcome::kBad) {
      EXPECT_EQ(reading.status, c.status);
    }
    if (c.outcome != Outcome::kComplete) continue;
    EXPECT_EQ(reading.request.target, c.target);
    EXPECT_EQ(reading.request.body, c.body);
    // `consumed` counts from the first byte of the head to the end of the body. With
    // Content-Length 1 and "xyz" after the head, the body is "x" and "yz" must be left.
    EXPECT_EQ(c.bytes.substr(reading.consumed), c.left);
  }
}

TEST(ReadRequest, KeepsHeadersInOrderAndFindsThemInAnyCase) {
  const RequestReading reading = ReadRequest("GET /a HTTP/1.0\r\nAuthorization:   Basic x  \r\nX-A: 1\r\n\r\n");
  ASSERT_EQ(reading.outcome, Outcome::kComplete);
  ASSERT_EQ(reading.request.headers.size(), 2u);
  // The blanks around the value are dropped, the one inside it stays.
  EXPECT_EQ(reading.request.headers[0].second, "Basic x");
  ASSERT_NE(reading.request.Header("authorization"), nullptr);
  EXPECT_EQ(*reading.request.Header("x-a"), "1");
  EXPECT_EQ(reading.request.Header("Host"), nullptr);
}

// Malformed values must give nothing at all, not a part of the credentials. Of the accepted rows,
// the one that decodes to "a:b:c" shows that the first colon divides: user "a", password "b:c".
TEST(BasicAuthorization, Cases) {
  const struct {
    const char* value;
    const char* user;  // null: no credentials
    const char* password;
  } cases[] = {
      {"Basic cm9vdDpzZWNyZXQ=", "root", "secret"},
      {"basic cm9vdDo=", "root", ""},
      {"Basic OnB3", "", "pw"},
      {"Basic YTpiOmM=", "a", "b:c"},
      {"Basic cm9vdA==", nullptr, nullptr},          // no colon
      {"Basic cm9vdDpzZWNyZXQ", nullptr, nullptr},   // not padded
      {"Basic cm9v=DpzZWNyZXQ=", nullptr, nullptr},  // padding inside
      {"Basic cm9vdDpz*WNyZXQ=", nullptr, nullptr},
      {"Bearer cm9vdDpzZWNyZXQ=", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"Basic", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const auto credentials = ParseBasicAuthorization(c.value);
    // A null user in the table means no credentials, which is not the same as an empty name: the
    // "pw" row must give credentials whose user is "".
    ASSERT_EQ(credentials.has_value(), c.user != nullptr);
    if (!credentials) continue;
    EXPECT_EQ(credentials->user, c.user);
    EXPECT_EQ(credentials->password, c.password);
  }
}

TEST(Query, SplitsAndDecodes) {
  // Six pieces give five items, because the empty one between the two ampersands is dropped. A
  // piece is cut at its first equals sign, so the last one has the value "p+q=r", in which the
  // plus stays a plus.
  const auto items = SplitQuery("a=1&&b=x y&%61%62c=%41%4&camctrl&d=p+q=r");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1].value, "x y");
  EXPECT_EQ(items[2].key, "abc");
  EXPECT_EQ(items[2].value, "A%4");  // an incomplete escape stays
  EXPECT_EQ(items[3].key, "camctrl");
  // A key without an equals sign is still an item; `has_value` is what marks it.
  EXPECT_FALSE(items[3].has_value);
  EXPECT_EQ(items[4].value, "p+q=r");
}

}  // namespace
}  // namespace corvane::camera_sim
