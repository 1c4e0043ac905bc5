#include "platform/media/sdp/control_url.h"

#include <gtest/gtest.h>

namespace media {
namespace {

struct ControlCase {
  const char* name;
  const char* base;
  const char* control;
  const char* url;
};

// How a=control values are resolved against the base URL of a DESCRIBE reply.
const ControlCase kControlCases[] = {
    {"relative, base with slash", "rtsp://cam/live/", "trackID=1", "rtsp://cam/live/trackID=1"},
    {"relative, base without slash", "rtsp://cam/live", "trackID=1", "rtsp://cam/live/trackID=1"},
    {"relative with a leading slash", "rtsp://cam/live", "/track1", "rtsp://cam/live/track1"},
    {"both slashes: one is kept", "rtsp://cam/live/", "/track1", "rtsp://cam/live/track1"},
    {"absolute", "rtsp://cam/live/", "rtsp://cam:8554/other/track1", "rtsp://cam:8554/other/track1"},
    {"absolute, upper-case scheme", "rtsp://cam/live/", "RTSP://cam/x", "RTSP://cam/x"},
    {"rtsps", "rtsp://cam/live/", "rtsps://cam/x", "rtsps://cam/x"},
    {"asterisk: the base", "rtsp://cam/live/", "*", "rtsp://cam/live/"},
    {"empty: the base", "rtsp://cam/live", "", "rtsp://cam/live"},
    {"blanks around", "rtsp://cam/live", "  trackID=2 ", "rtsp://cam/live/trackID=2"},
    {"query in the base", "rtsp://cam/live?channel=1&subtype=0", "trackID=0",
     "rtsp://cam/live?channel=1&subtype=0/trackID=0"},
    {"port and credentials-free base", "rtsp://192.0.2.7:554/h264.sdp", "track1",
     "rtsp://192.0.2.7:554/h264.sdp/track1"},
    {"colon but no scheme", "rtsp://cam/live", "track:1", "rtsp://cam/live/track:1"},
    {"not a scheme", "rtsp://cam/live", "1x://y", "rtsp://cam/live/1x://y"},
};

TEST(ControlUrl, Resolution) {
  for (const ControlCase& test : kControlCases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(ResolveControlUrl(test.base, test.control), test.url);
  }
}

TEST(ControlUrl, BaseIsContentBaseThenContentLocationThenRequest) {
  const char* request = "rtsp://cam/live";
  EXPECT_EQ(ControlBaseUrl("rtsp://cam/live/", "rtsp://cam/loc/", request), "rtsp://cam/live/");
  EXPECT_EQ(ControlBaseUrl("", "rtsp://cam/loc/", request), "rtsp://cam/loc/");
  EXPECT_EQ(ControlBaseUrl(" rtsp://cam/b/ ", "", request), "rtsp://cam/b/");
  EXPECT_EQ(ControlBaseUrl("", "", request), request);
  // A relative Content-Base or Content-Location is no base of its own.
  EXPECT_EQ(ControlBaseUrl("live/", "loc/", request), request);
}

}  // namespace
}  // namespace media
