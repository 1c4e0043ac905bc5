// The VCM stream's request texts and the upward frames that carry VCM requests.
#include "legacy/vcm/vcm_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/util/base64.h"
#include "legacy/vcm/vcm_frame.h"

namespace corvane::legacy {
namespace {

TEST(VcmRequestsTest, TunnelRequestsCarryTheCookieAndAuthorizationOnlyWithCredentials) {
  const VcmRequestTexts plain = BuildVcmRequests("", "cam.local");
  // The length is pinned as well as the text, because the secured request below is measured
  // against it.
  EXPECT_EQ(plain.upward.size(), 237u);
  EXPECT_EQ(plain.upward,
            "POST /cgi-bin/control.cgi HTTP/1.0\r\n"
            "User-Agent: VVTK (ver=40)\r\n"
            "x-sessioncookie: 7302946185730294618573\r\n"
            "Content-Type: application/x-vvtk-tunnelled\r\n"
            "Cache-Control: no-cache\r\n"
            "Content-Length: 32767\r\n"
            "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n"
            "\r\n");
  EXPECT_EQ(plain.downward,
            "GET /cgi-bin/control.cgi HTTP/1.0\r\n"
            "User-Agent: VVTK (ver=40)\r\n"
            "x-sessioncookie: 7302946185730294618573\r\n"
            "Accept: application/x-vvtk-tunnelled\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n");
  // The session ID is known only after the set-up answer, so the request is kept in two halves
  // that are joined around it.
  EXPECT_EQ(plain.mediaPrefix + "S1D" + plain.mediaSuffix,
            "GET /cgi-bin/downstream.cgi?SID=S1D HTTP/1.0\r\n"
            "User-Agent: VVTK (ver=40)\r\n"
            "Accept: */*\r\n"
            "Host: cam.local\r\n"
            "\r\n");

  const std::string authorization = "Basic dXNlcjpwYXNz";
  const VcmRequestTexts secured = BuildVcmRequests(authorization, "cam.local");
  // The header adds 17 bytes around its value: 15 for "Authorization: " and 2 for the line end.
  // With the 18-byte value here, 237 grows to 272.
  EXPECT_EQ(secured.upward.size(), 237u + 17 + authorization.size());
  for (const std::string* text : {&secured.upward, &secured.downward, &secured.mediaSuffix})
    EXPECT_TRUE(text->ends_with("\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n")) << *text;
}

TEST(VcmRequestsTest, VcmRequestTexts) {
  const VcmRequestTexts texts = BuildVcmRequests("", "h");
  EXPECT_EQ(texts.setup.size(), 108u);
  EXPECT_TRUE(texts.setup.starts_with("SETUP VCM/1.0 \r\nCSeq: 1\r\n"));
  // The blank before the first line end belongs to the expected text; the session is again
  // inserted between two halves.
  EXPECT_EQ(texts.startPrefix + "77" + texts.startSuffix,
            "START_STREAM VCM/1.0 \r\nSession: 77\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n");
  EXPECT_EQ(texts.keepAlive, "KEEP_ALIVE VCM/1.0 \r\n\r\n");
}

TEST(VcmRequestsTest, UpwardFrameIsLengthAndBase64AndMustFitTheSendBuffer) {
  const std::string setup = BuildVcmRequests("", "h").setup;
  std::string frame;
  ASSERT_TRUE(MakeUpwardFrame(setup, frame));
  // The prefix counts the encoded text, not the request: 108 bytes become 144 Base64 characters,
  // 0x90, and two prefix bytes make 146.
  EXPECT_EQ(frame.size(), 146u);
  EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x00);
  EXPECT_EQ(static_cast<unsigned char>(frame[1]), 0x90);
  EXPECT_EQ(Base64DecodeString(frame.substr(2)), setup);

  struct Case {
    std::size_t request;
    bool fits;
    std::size_t frame;
  };
  // Base64 turns each started group of 3 bytes into 4 characters. 765 bytes are 255 groups, so
  // 1020 characters and a frame of 1022 bytes; one byte more starts another group and would need
  // 1026, which is refused.
  for (const Case& c : {Case{765, true, 1022}, Case{766, false, 0}, Case{5000, false, 0}}) {
    SCOPED_TRACE(c.request);
    // Old content shows that a refused request leaves the frame empty instead of untouched.
    frame = "stale";
    EXPECT_EQ(MakeUpwardFrame(std::string(c.request, 'r'), frame), c.fits);
    EXPECT_EQ(frame.size(), c.frame);
  }
}

}  // namespace
}  // namespace corvane::legacy
