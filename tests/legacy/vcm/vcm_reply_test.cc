// VCM reply frames: their length prefix, the start-line and header grammar, and the check against the reply
// that a waiting state expects.
#include "legacy/vcm/vcm_reply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::legacy {
namespace {

// Builds a frame as a two-byte length, high byte first, followed by the text. SIZE_MAX stands for
// "not given" and announces the real size; another value makes the prefix disagree with the text.
// A text of 128 bytes gets the prefix 00 80, one of 32768 bytes gets 80 00.
std::vector<std::uint8_t> Frame(const std::string& text, std::size_t announced = SIZE_MAX) {
  const std::size_t length = announced == SIZE_MAX ? text.size() : announced;
  std::vector<std::uint8_t> frame(2 + text.size());
  frame[0] = static_cast<std::uint8_t>(length >> 8);
  frame[1] = static_cast<std::uint8_t>(length);
  std::copy(text.begin(), text.end(), frame.begin() + 2);
  return frame;
}

TEST(VcmReplyTest, FrameIsTakenOnlyWhenWholeAndLengthsAreUnsigned) {
  // The start line takes 33 bytes, so 95 fillers bring the text to 128, the smallest length whose
  // low byte would turn negative if read as a signed char.
  const std::string text128 = "START_STREAM_ACK VCM/1.0 200 OK\r\n" + std::string(128 - 33, 'x');
  std::vector<std::uint8_t> frame = Frame(text128);
  ASSERT_EQ(frame[0], 0x00);
  ASSERT_EQ(frame[1], 0x80);
  VcmReply reply;
  // One byte short of the 2 + 128 needed: the result 0 means that nothing was consumed and the
  // caller has to wait for more.
  EXPECT_EQ(ParseVcmReply(std::span(frame).first(129), reply), 0u);
  frame.push_back('!');  // the next frame's first byte
  EXPECT_EQ(ParseVcmReply(frame, reply), 130u);
  EXPECT_EQ(reply.name, "START_STREAM_ACK");
  EXPECT_EQ(reply.status, 200);

  // The same check for the high byte: 14 bytes of start line and 32754 blanks make 32768, which a
  // signed 16-bit length would hold as a negative number. The whole frame is then 32770 bytes.
  const std::vector<std::uint8_t> large = Frame("OPEN VCM/1.0\r\n" + std::string(32768 - 14, ' '));
  ASSERT_EQ(large[0], 0x80);
  EXPECT_EQ(ParseVcmReply(std::span(large).first(large.size() - 1), reply), 0u);
  EXPECT_EQ(ParseVcmReply(large, reply), 32770u);
  // A single byte does not even hold the length prefix, so the parser must not look at a second
  // one.
  EXPECT_EQ(ParseVcmReply(std::span(large).first(1), reply), 0u);
}

TEST(VcmReplyTest, StartLineAndHeaders) {
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
    std::string replyName;
    int status;
    std::map<std::string, std::string> headers;
  };
  // OPEN is accepted without a status and then reports 0, while SETUP_SYN_ACK without one is
  // refused. A header needs a colon followed by a blank, and its value may be empty, as with B.
  const Case cases[] = {
      {"open", "OPEN VCM/1.0\r\n", true, "OPEN", 0, {}},
      {"set-up answer with session",
       "SETUP_SYN_ACK VCM/1.0 200 OK\r\nSession: 4711\r\n",
       true,
       "SETUP_SYN_ACK",
       200,
       {{"Session", "4711"}}},
      {"header without the blank is no header",
       "SETUP_SYN_ACK VCM/1.0 200 OK\r\nSession:4711\r\n",
       true,
       "SETUP_SYN_ACK",
       200,
       {}},
      {"runs of spaces", "SETUP_SYN_ACK   VCM/1.0    200  OK\r\n", true, "SETUP_SYN_ACK", 200, {}},
      {"empty lines before the start line", "\r\n\r\nMEDIA_CH_ACK VCM/1.0 431\r\n", true, "MEDIA_CH_ACK", 431, {}},
      {"later header replaces", "X VCM/1.0 200\r\nA: 1\r\nA: 2\r\nB: \r\n", true, "X", 200, {{"A", "2"}, {"B", ""}}},
      {"text after the last line end is ignored", "X VCM/1.0 200\r\nA: 1", true, "X", 200, {}},
      {"no status", "SETUP_SYN_ACK VCM/1.0\r\n", false, "", 0, {}},
      {"no space", "SETUP_SYN_ACK\r\n", false, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> frame = Frame(c.text);
    VcmReply reply;
    const std::size_t used = ParseVcmReply(frame, reply);
    // A refused text gives 0, the same result as an incomplete frame, so the return value alone
    // does not tell the two apart.
    EXPECT_EQ(used, c.accepted ? frame.size() : 0u);
    if (!c.accepted) continue;
    EXPECT_EQ(reply.name, c.replyName);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.headers, c.headers);
  }
}

TEST(VcmReplyTest, CheckAgainstTheAwaitedReply) {
  struct Case {
    const char* name;
    std::string replyName;
    int status;
    AwaitedVcmReply awaited;
    bool ok, redirect;
    std::string error;
  };
  // A redirect is reported in both waiting states shown, but it counts as success only in place of
  // the set-up answer. While the tunnel opens, the call fails with redirect set, and the error
  // names the awaited OPEN, not the reply that came.
  const Case cases[] = {
      {"open", "OPEN", 0, AwaitedVcmReply::kTunnelOpen, true, false, ""},
      {"set-up answer", "SETUP_SYN_ACK", 200, AwaitedVcmReply::kSetupAnswer, true, false, ""},
      {"redirect in place of the set-up answer", "GET_LOCATION_ACK", 200, AwaitedVcmReply::kSetupAnswer, true, true,
       ""},
      {"redirect while the tunnel opens", "GET_LOCATION_ACK", 200, AwaitedVcmReply::kTunnelOpen, false, true,
       "failed VCM status code - <OPEN>, 200, OK"},
      {"known failure", "MEDIA_CH_ACK", 431, AwaitedVcmReply::kMediaChannelAnswer, false, false,
       "failed VCM status code - <MEDIA_CH_ACK>, 431, unsupported video codec"},
      {"unknown failure", "START_STREAM_ACK", 499, AwaitedVcmReply::kStartAnswer, false, false,
       "failed VCM status code - <START_STREAM_ACK>, 499, unknown"},
      {"other reply", "SETUP_SYN_ACK", 200, AwaitedVcmReply::kStartAnswer, false, false,
       "got <SETUP_SYN_ACK>, expected <START_STREAM_ACK>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VcmReply reply{c.replyName, c.status, {}};
    std::string error;
    // Starting from the opposite value proves that the check writes redirect in each case, also
    // when there is none.
    bool redirect = !c.redirect;
    EXPECT_EQ(CheckVcmReply(reply, c.awaited, error, redirect), c.ok);
    EXPECT_EQ(redirect, c.redirect);
    EXPECT_EQ(error, c.error);
  }
  const std::string longName(400, 'N');
  std::string error;
  bool redirect = false;
  EXPECT_FALSE(CheckVcmReply({longName, 0, {}}, AwaitedVcmReply::kTunnelOpen, error, redirect));
  EXPECT_EQ(error.size(), 255u) << "error texts are cut at 255 characters";
}

}  // namespace
}  // namespace corvane::legacy
