// The guards on request texts: camera texts with control characters, and the Authorization value kept out
// of what is shown.
#include "legacy/text/request_text.h"

#include <gtest/gtest.h>

#include <string>

#include "legacy/text/error_text.h"

namespace corvane::legacy {
namespace {

TEST(RequestTextTest, ControlCharacters) {
  struct Case {
    std::string text;
    bool control;
  };
  // The NUL case passes its length because a plain literal would end at the NUL and test only "a".
  // In the last case 0xC3 and 0xA9 are negative where char is signed, so a bare comparison with
  // 0x20 would take them for control characters.
  const Case cases[] = {
      {"", false},
      {"trackID=1", false},
      {"rtsp://cam/a b;x=1", false},
      {"a\rb", true},
      {"a\nb", true},
      {"a\tb", true},
      {std::string("a\0b", 3), true},
      {"a\x7F", true},
      {"caf\xC3\xA9", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HoldsControlCharacter(c.text), c.control) << c.text;
}

TEST(RequestTextTest, AuthorizationValueIsLeftOut) {
  struct Case {
    const char* name;
    std::string request, shown;
  };
  // The header's name and line end stay, so the shown text still tells that credentials were sent.
  // A match has to start a line: in the third case the same words sit inside the request line and
  // are kept. In the last case no line end follows, so the value runs to the end of the text.
  const Case cases[] = {
      {"value removed, line kept",
       "PLAY rtsp://cam/live RTSP/1.0\r\nCSeq: 4\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n",
       "PLAY rtsp://cam/live RTSP/1.0\r\nCSeq: 4\r\nAuthorization: \r\n\r\n"},
      {"without credentials nothing changes", "GET / HTTP/1.0\r\nAccept: */*\r\n\r\n",
       "GET / HTTP/1.0\r\nAccept: */*\r\n\r\n"},
      {"only whole lines count", "GET /?q=Authorization: x HTTP/1.0\r\n\r\n",
       "GET /?q=Authorization: x HTTP/1.0\r\n\r\n"},
      {"a last line without its end", "X\r\nAuthorization: Basic abc", "X\r\nAuthorization: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutAuthorizationValue(c.request), c.shown);
  }
}

TEST(RequestTextTest, ErrorTextsAreCutAt255) {
  EXPECT_EQ(ErrorText("Invalid URL request length - %s.", "short"), "Invalid URL request length - short.");
  EXPECT_EQ(ErrorText("%s", std::string(1000, 'x').c_str()).size(), 255u);
}

}  // namespace
}  // namespace corvane::legacy
