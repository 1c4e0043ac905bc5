#include <gtest/gtest.h>

#include <string>

#include "network/connection/connection.h"

namespace {

// The expected result when it is the offset of the body, just after the first blank line.
constexpr std::uint64_t kBody = ~std::uint64_t{0};

struct Case {
  const char* name;
  std::string text;
  bool parse_body;
  std::uint64_t result;  // 0, kBody, or an exact offset
  bool ok;
  std::string error;
  HttpFields fields;
};

void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  bool ok = !c.ok;
  std::string error = "stale";
  HttpFields fields{{"stale", "entry"}};
  const std::uint64_t expected = c.result == kBody ? c.text.find("\r\n\r\n") + 4 : c.result;
  EXPECT_EQ(CConnection::ParseHttpResponse(c.text.c_str(), ok, error, fields, c.parse_body), expected);
  EXPECT_EQ(ok, c.ok);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(fields, c.fields);
}

const std::string kOkHead = "HTTP/1.1 200 OK\r\n";

// A 200 answer whose Content-Length announces the whole body.
std::string WithBody(const std::string& body) {
  return kOkHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

HttpFields LengthAnd(std::size_t length, HttpFields pairs) {
  pairs.emplace("Content-Length", std::to_string(length));
  return pairs;
}

TEST(ParseHttpResponseTest, StatusLine) {
  const Case cases[] = {
      {"plain 200",
       kOkHead + "Content-Type: text/plain\r\n\r\n",
       false,
       45,
       true,
       "200 - OK",
       {{"Content-Type", "text/plain"}}},
      {"refused", "HTTP/1.0 401 Unauthorized\r\n\r\n", false, kBody, false, "401 - Unauthorized", {}},
      {"tabs and runs of blanks",
       "HTTP/1.1\t 404 \t Not  Found \r\n\r\n",
       false,
       kBody,
       false,
       "404 - Not  Found ",
       {}},
      {"code then blank, no reason", "HTTP/1.1 200 \r\n\r\n", false, kBody, true, "200 - ", {}},
      {"code that is no number", "HTTP/1.1 abc OK\r\n\r\n", false, kBody, false, "0 - OK", {}},
      {"code with trailing text", "HTTP/1.1 200x OK\r\n\r\n", false, kBody, true, "200 - OK", {}},
      {"RTSP is not HTTP", "RTSP/1.0 200 OK\r\n\r\n", false, 0, false, "", {}},
      {"version is case-sensitive", "http/1.1 200 OK\r\n\r\n", false, 0, false, "", {}},
      {"HTTP/2 is refused", "HTTP/2 200 OK\r\n\r\n", false, 0, false, "", {}},
      {"nothing after the code", "HTTP/1.1 200\r\n\r\n", false, 0, false, "", {}},
      {"nothing after the version", "HTTP/1.1 \r\n\r\n", false, 0, false, "", {}},
      {"a single word", "HTTP/1.1\r\n\r\n", false, 0, false, "", {}},
      {"no blank line yet", kOkHead + "Content-Type: text/plain\r\n", false, 0, false, "", {}},
      {"bare LF ends do not end the block", "HTTP/1.1 200 OK\n\n", false, 0, false, "", {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseHttpResponseTest, StatusTextIsCutTo255Bytes) {
  const std::string reason(400, 'r');
  bool ok = false;
  std::string error;
  HttpFields fields;
  const std::string text = "HTTP/1.1 500 " + reason + "\r\n\r\n";
  EXPECT_EQ(CConnection::ParseHttpResponse(text.c_str(), ok, error, fields, false), text.size());
  EXPECT_EQ(error, "500 - " + std::string(249, 'r'));
}

TEST(ParseHttpResponseTest, HeaderLines) {
  const Case cases[] = {
      {"bare LF ends a line",
       "HTTP/1.1 200 OK\nA: 1\nB: 2\r\n\r\n",
       false,
       kBody,
       true,
       "200 - OK",
       {{"A", "1"}, {"B", "2"}}},
      {"a lone CR is an ordinary character",
       kOkHead + "A: x\ry\r\n\r\n",
       false,
       kBody,
       true,
       "200 - OK",
       {{"A", "x\ry"}}},
      {"later duplicate wins, keys keep their case",
       kOkHead + "Server: a\r\nserver: b\r\nServer: c\r\n\r\n",
       false,
       kBody,
       true,
       "200 - OK",
       {{"Server", "c"}, {"server", "b"}}},
      {"blank as separator, runs skipped, trailing blanks kept",
       kOkHead + "Key:: : value  \r\nOther value\r\n\r\n",
       false,
       kBody,
       true,
       "200 - OK",
       {{"Key", "value  "}, {"Other", "value"}}},
      {"a tab is not a separator", kOkHead + "A:\tb\r\n\r\n", false, kBody, true, "200 - OK", {{"A", "\tb"}}},
      {"lines without separator or value add nothing",
       kOkHead + "Lonely\r\nEmpty: \r\n\r\n",
       false,
       kBody,
       true,
       "200 - OK",
       {}},
      {"a refused answer still gives its headers",
       "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\n",
       false,
       kBody,
       false,
       "401 - Unauthorized",
       {{"WWW-Authenticate", "Basic"}}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ParseHttpResponseTest, BodyAndItsLength) {
  const std::string timezone = "system_timezone='GMT+01:00'\r\nsystem_daylight_enable='1'\r\n";
  const std::string blanks = "a=1 b=2\r\nc=x y\r\n";
  const std::string head = kOkHead + "Content-Length: ";
  const Case cases[] = {
      {"quoted values", WithBody(timezone), true, kBody, true, "200 - OK",
       LengthAnd(timezone.size(), {{"system_timezone", "GMT+01:00"}, {"system_daylight_enable", "1"}})},
      {"blanks end bare values until a line break", WithBody(blanks), true, kBody, true, "200 - OK",
       LengthAnd(blanks.size(), {{"a", "1"}, {"b", "2"}, {"c", "x y"}})},
      {"a body pair replaces a header",
       head + "16\r\n\r\nContent-Length=7",
       true,
       kBody,
       true,
       "200 - OK",
       {{"Content-Length", "7"}}},
      {"lower-case l is honoured",
       kOkHead + "Content-length: 3\r\n\r\nk=v",
       true,
       kBody,
       true,
       "200 - OK",
       {{"Content-length", "3"}, {"k", "v"}}},
      {"all lower case is not",
       kOkHead + "content-length: 3\r\n\r\nk=v",
       true,
       kBody,
       true,
       "200 - OK",
       {{"content-length", "3"}}},
      {"no length, no body parsing", kOkHead + "\r\nk=v", true, kBody, true, "200 - OK", {}},
      {"parseBody off", head + "3\r\n\r\nk=v", false, kBody, true, "200 - OK", {{"Content-Length", "3"}}},
      {"short body is incomplete but status and headers are set",
       head + "100\r\n\r\n" + std::string(60, 'x'),
       true,
       0,
       true,
       "200 - OK",
       {{"Content-Length", "100"}}},
      {"negative length is never complete",
       head + "-1\r\n\r\nk=v",
       true,
       0,
       true,
       "200 - OK",
       {{"Content-Length", "-1"}}},
      {"length that is no number is 0",
       head + "many\r\n\r\nk=v",
       true,
       kBody,
       true,
       "200 - OK",
       {{"Content-Length", "many"}}},
      {"nothing beyond the length is read",
       head + "5\r\n\r\na='12345'",
       true,
       kBody,
       true,
       "200 - OK",
       {{"Content-Length", "5"}}},
      {"name without value at a line break is empty", WithBody("x=\r\ny=2"), true, kBody, true, "200 - OK",
       LengthAnd(7, {{"x", ""}, {"y", "2"}})},
      {"name cut off by the end is dropped", WithBody("x=1 abc"), true, kBody, true, "200 - OK",
       LengthAnd(7, {{"x", "1"}})},
      {"name at the end with separators only is dropped", WithBody("x = "), true, kBody, true, "200 - OK",
       LengthAnd(4, {})},
      {"unterminated quote drops the pair", WithBody("a=1\r\nb='xy"), true, kBody, true, "200 - OK",
       LengthAnd(10, {{"a", "1"}})},
      {"double quotes keep blanks and the other quote", WithBody("m=\"it's a b\"\r\n"), true, kBody, true, "200 - OK",
       LengthAnd(14, {{"m", "it's a b"}})},
      {"values may hold ':' and '='", WithBody("u=a:b=c\r\nv=1"), true, kBody, true, "200 - OK",
       LengthAnd(12, {{"u", "a:b=c"}, {"v", "1"}})},
      {"colon and blank also separate name and value", WithBody("k: v\r\nj :w"), true, kBody, true, "200 - OK",
       LengthAnd(10, {{"k", "v"}, {"j", "w"}})},
      {"a refused answer's body is parsed too",
       "HTTP/1.0 403 Forbidden\r\nContent-Length: 3\r\n\r\ne=1",
       true,
       kBody,
       false,
       "403 - Forbidden",
       {{"Content-Length", "3"}, {"e", "1"}}},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
