/*
 * Runs ParseResponseStatus over a table of status lines and compares the whole result each time,
 * with the row's name in the failure message.
 */
#include "network/tunnel/response_status.h"

#include <gtest/gtest.h>

namespace ipcam {
namespace {

TEST(ResponseStatusTest, StatusLinesParseAsTheTunnelReadsThem) {
  struct Case {
    const char* name;
    const char* line;
    ResponseStatus expected;
  };
  // An expected {} is the default status, which a line without two blanks or without CR LF yields.
  // An unknown protocol or version falls back to HTTP and 1.0. The code is read up to the first
  // non-digit, so "20x0" gives 20 and "abc" gives 0, and only its low 16 bits count: 65737 - 65536
  // = 201.
  const Case cases[] = {
      {"HTTP/1.0", "HTTP/1.0 200 OK\r\n", {ResponseStatus::kHttp, ResponseStatus::k10, 200, "OK"}},
      {"RTSP", "RTSP/1.0 401 Unauthorized\r\n", {ResponseStatus::kRtsp, ResponseStatus::k10, 401, "Unauthorized"}},
      {"HTTP/1.1, reason with blanks",
       "HTTP/1.1 302 Moved Temporarily\r\nLocation: x\r\n",
       {ResponseStatus::kHttp, ResponseStatus::k11, 302, "Moved Temporarily"}},
      {"no reason: no second blank", "HTTP/1.1 200\r\n", {}},
      {"empty reason", "HTTP/1.1 200 \r\n", {ResponseStatus::kHttp, ResponseStatus::k11, 200, ""}},
      {"no CR LF", "HTTP/1.1 200 OK", {}},
      {"bare LF", "HTTP/1.1 200 OK\n", {}},
      {"empty", "", {}},
      {"no slash: HTTP/1.0", "ICY 200 OK\r\n", {ResponseStatus::kHttp, ResponseStatus::k10, 200, "OK"}},
      {"unknown protocol and version",
       "SIP/2.0 180 Ringing\r\n",
       {ResponseStatus::kHttp, ResponseStatus::k10, 180, "Ringing"}},
      {"leading digits", "HTTP/1.1 20x0 Odd\r\n", {ResponseStatus::kHttp, ResponseStatus::k11, 20, "Odd"}},
      {"no digits", "HTTP/1.1 abc Odd\r\n", {ResponseStatus::kHttp, ResponseStatus::k11, 0, "Odd"}},
      {"16 bits kept", "RTSP/1.0 65737 Big\r\n", {ResponseStatus::kRtsp, ResponseStatus::k10, 201, "Big"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseResponseStatus(c.line), c.expected) << c.name;
}

}  // namespace
}  // namespace ipcam
