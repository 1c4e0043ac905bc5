/*
 * Runs two tables through ContentStreamUri: which port wins, and what URL comes out of host, port
 * and path. A row fills a fresh object, so rows do not affect one another, and SCOPED_TRACE puts
 * the row's name into a failure. Two checks after the URL table cover the caller's own fallback
 * port.
 */
#include "platform/media/transport/content_stream_uri.h"

#include <gtest/gtest.h>

#include <string>

namespace transport {
namespace {

struct PortCase {
  const char* name;
  std::uint16_t port_override;
  const char* port_text;
  std::uint16_t port;
  std::uint16_t fallback;
  std::uint16_t expected;
};

// The last three rows leave the numeric port at 0, so unusable text can only end at the fallback.
// 70000 does not fit 16 bits; expecting 554 also rules out a wrapped 4464.
const PortCase kPortCases[] = {
    {"the override first", 8554, "10554", 7000, 554, 8554},
    {"then the port text", 0, "10554", 7000, 554, 10554},
    {"port text with blanks", 0, " 10554 ", 0, 554, 10554},
    {"then the numeric port", 0, "", 7000, 554, 7000},
    {"then the fallback", 0, "", 0, 554, 554},
    {"port text not a number", 0, "http", 0, 80, 80},
    {"port text out of range", 0, "70000", 0, 554, 554},
    {"port text zero", 0, "0", 0, 554, 554},
};

TEST(ContentStreamUri, EffectivePortTable) {
  for (const PortCase& c : kPortCases) {
    SCOPED_TRACE(c.name);
    ContentStreamUri uri;
    uri.port_override = c.port_override;
    uri.port_text = c.port_text;
    uri.port = c.port;
    EXPECT_EQ(uri.EffectivePort(c.fallback), c.expected);
  }
}

struct UrlCase {
  const char* name;
  const char* host;
  const char* port_text;
  const char* path;
  const char* expected;
};

const UrlCase kUrlCases[] = {
    {"host and path", "192.168.1.20", "", "live/ch00_0", "rtsp://192.168.1.20:554/live/ch00_0"},
    {"the port text", "cam.local", "8554", "stream1", "rtsp://cam.local:8554/stream1"},
    {"a path with its slash", "cam", "", "/media/video1", "rtsp://cam:554/media/video1"},
    {"a path with a query", "cam", "", "live.sdp?channel=1", "rtsp://cam:554/live.sdp?channel=1"},
    {"no path", "cam", "", "", "rtsp://cam:554/"},
    {"IPv6 host bracketed", "fe80::2c0:ffff:fe01:203", "", "live", "rtsp://[fe80::2c0:ffff:fe01:203]:554/live"},
    {"IPv6 host already bracketed", "[::1]", "8554", "", "rtsp://[::1]:8554/"},
};

TEST(ContentStreamUri, RtspUrlTable) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.name);
    ContentStreamUri uri;
    // Scheme and credentials are set in every row so that a leak of either would change the URL.
    uri.scheme = "rtsph";
    uri.user = "admin";
    uri.password = "secret";
    uri.host = c.host;
    uri.port_text = c.port_text;
    uri.path = c.path;
    EXPECT_EQ(uri.RtspUrl(), c.expected) << "never credentials, always rtsp://";
  }
  ContentStreamUri uri;
  uri.host = "cam";
  // With no port set, the argument 80 replaces the 554 seen above.
  EXPECT_EQ(uri.RtspUrl(80), "rtsp://cam:80/");
  uri.port_override = 1554;
  // The override 1554 outranks the argument.
  EXPECT_EQ(uri.RtspUrl(80), "rtsp://cam:1554/");
}

}  // namespace
}  // namespace transport
