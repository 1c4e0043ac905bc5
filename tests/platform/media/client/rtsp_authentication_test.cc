// The client answering a camera's challenges: Basic and Digest, with and without qop, refused credentials,
// a nonce that changes, and requests that were on their way when the challenge came.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/client/client_test_util.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/rtsp/authenticate_header.h"
#include "platform/media/rtsp/authenticator.h"
#include "platform/media/session/media_session.h"

namespace media::test {
namespace {

// The camera's answer to one request, and what that request's Authorization must begin with ("": none).
struct Step {
  const char* status;
  const char* headers;
  // Compared as a prefix, since the rest of a Digest header holds values that differ from run to
  // run, such as cnonce.
  const char* authorization;
};

// Step i checks request i and then answers it, so a case expects exactly as many requests as it
// has steps.
struct AuthCase {
  const char* name;
  std::vector<Step> steps;
  int result;  // what the DESCRIBE handler is told in the end
};

// Goes by the first digit, so any 2xx status counts as success.
bool IsOk(const char* status) { return status[0] == '2'; }

// "user:pass" in Base64.
constexpr const char* kBasic = "Basic dXNlcjpwYXNz";

// In the stale case the bare request meets n1, the second answers n1 and meets n2, and the third
// answers n2 and gets 200: three requests and result 0. A new nonce is not answered forever,
// though: after three Digest answers the fourth 401 goes to the handler, although n4 is new too.
const AuthCase kCases[] = {
    {"basic", {{"401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", ""}, {"200 OK", "", kBasic}}, 0},
    {"digest without qop",
     {{"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n", ""},
      {"200 OK", "", "Digest username=\"user\", realm=\"cam\", nonce=\"n1\", uri=\"rtsp://192.0.2.7:554/live\", "}},
     0},
    {"digest with qop",
     {{"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n", ""},
      {"200 OK", "", "Digest username=\"user\", realm=\"cam\", nonce=\"n1\""}},
     0},
    {"digest chosen over basic",
     {{"401 Unauthorized",
       "WWW-Authenticate: Basic realm=\"cam\"\r\nWWW-Authenticate: Digest realm=\"d\", nonce=\"x\"\r\n", ""},
      {"200 OK", "", "Digest username=\"user\", realm=\"d\", nonce=\"x\""}},
     0},
    {"basic refused",
     {{"401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", ""},
      {"401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n", kBasic}},
     401},
    {"the same nonce refused again",
     {{"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n", ""},
      {"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n", "Digest "}},
     401},
    {"a stale nonce answered again",
     {{"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n", ""},
      {"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", stale=true\r\n", "Digest "},
      {"200 OK", "", "Digest username=\"user\", realm=\"cam\", nonce=\"n2\""}},
     0},
    {"a nonce that never settles",
     {{"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n", ""},
      {"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\"\r\n", "Digest "},
      {"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n3\"\r\n", "Digest "},
      {"401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n4\"\r\n", "Digest "}},
     401},
    {"nothing we can answer", {{"401 Unauthorized", "WWW-Authenticate: Negotiate\r\n", ""}}, 401},
};

class RtspAuthenticationTest : public ClientTest {
 protected:
  RtspAuthenticationTest() { credentials_.setUsernameAndPassword("user", "pass"); }

  // A missing header reads as an empty string, the value that Step uses for none.
  std::string AuthorizationOfLast() {
    const RtspMessage last = transport_->Last();
    const std::string* value = last.headers.Find("Authorization");
    return value != nullptr ? *value : "";
  }

  ::Authenticator credentials_;
};

TEST_F(RtspAuthenticationTest, AnswersEachNewChallengeOnce) {
  Connect();
  for (const AuthCase& test : kCases) {
    SCOPED_TRACE(test.name);
    // A new client for each case, so that no nonce or credentials learnt in one case reach the
    // next. The transport stays connected, as its state is not the client's.
    Medium::close(client_);
    client_ = transport::TransportRTSPClient::createNew(*media_.env, transport_, 0, "");
    // Cleared after the close, so that anything the old client reported while closing is dropped
    // as well.
    HandlerCalls().clear();
    transport_->sent.clear();

    client_->sendDescribeCommand(RecordReply, &credentials_);
    for (std::size_t i = 0; i < test.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      // Each 401 that can be answered must have caused exactly one new request by now. Going on
      // without it would answer the old request twice.
      ASSERT_EQ(transport_->sent.size(), i + 1);
      const Step& step = test.steps[i];
      const std::string authorization = AuthorizationOfLast();
      EXPECT_EQ(authorization.substr(0, std::string(step.authorization).size()), step.authorization);
      // The prefix check above passes for any header when the prefix is empty, so the absence of
      // one is checked by itself.
      if (*step.authorization == '\0') {
        EXPECT_EQ(authorization, "");
      }
      // A challenge that the client can answer stays hidden from the handler, which hears of the
      // final reply alone.
      EXPECT_TRUE(calls().empty());
      transport_->Answer(step.status, step.headers, IsOk(step.status) ? "v=0\r\n" : "");
    }
    EXPECT_EQ(transport_->sent.size(), test.steps.size()) << "nothing more goes out";
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].result, test.result);
    if (test.result == 401) {
      EXPECT_EQ(calls()[0].text.substr(0, 16), "401 Unauthorized");
    }
  }
}

TEST_F(RtspAuthenticationTest, DigestAnswersTheMethodAndUriOfEachRequest) {
  Connect();
  client_->sendDescribeCommand(RecordReply, &credentials_);
  transport_->Answer("401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\"\r\n");
  client_->sendOptionsCommand(RecordReply);  // later requests carry credentials without being challenged

  const std::vector<RtspMessage> requests = transport_->Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Request 0 is the bare DESCRIBE. Request 1 repeats it with credentials, and request 2 is the
  // OPTIONS.
  for (std::size_t i = 1; i < requests.size(); ++i) {
    SCOPED_TRACE(requests[i].method);
    const std::string* value = requests[i].headers.Find("Authorization");
    ASSERT_NE(value, nullptr);
    // An Authorization value has the same form as a challenge, a scheme followed by parameters, so
    // the challenge parser can read it.
    const std::vector<Challenge> parsed = ParseChallenges(*value);
    ASSERT_EQ(parsed.size(), 1u);
    const Challenge& answer = parsed[0];
    EXPECT_EQ(answer.Param("uri"), requests[i].uri);
    // nc counts the requests made with the same nonce, in eight hexadecimal digits, and has to go
    // up by one with each.
    EXPECT_EQ(answer.Param("nc"), i == 1 ? "00000001" : "00000002");
    // The client picks cnonce itself, so it is taken from the header and the response is worked
    // out again from it. Method and URI are part of the hash, so an answer copied from the
    // DESCRIBE would not match for the OPTIONS.
    const std::optional<std::string> expected =
        DigestResponse({"user", "pass", "cam", "abc", requests[i].method, requests[i].uri, "", "auth",
                        answer.Param("nc"), answer.Param("cnonce")});
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(answer.Param("response"), *expected);
  }
}

// Keep-alives go on for hours; the camera may retire its nonce at any time.
TEST_F(RtspAuthenticationTest, AnswersANonceThatChangesMidSession) {
  Connect();
  // A session without media is enough here; it is needed as the argument of the GET_PARAMETER
  // command.
  auto session = std::unique_ptr<transport::TransportMediaSession, void (*)(Medium*)>(
      transport::TransportMediaSession::createNew(*media_.env, transport_, "v=0\r\n"), Medium::close);
  client_->sendOptionsCommand(RecordReply, &credentials_);
  transport_->Answer("401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"first\"\r\n");
  transport_->Answer("200 OK");
  client_->sendGetParameterCommand(*session, RecordReply, nullptr);
  EXPECT_NE(AuthorizationOfLast().find("nonce=\"first\""), std::string::npos);
  // The first nonce was accepted before, so this 401 comes in the middle of a working session. The
  // client must answer it with the second nonce and not report refused credentials.
  transport_->Answer("401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"second\"\r\n");
  EXPECT_NE(AuthorizationOfLast().find("nonce=\"second\""), std::string::npos);
  transport_->Answer("200 OK");
  // One call for OPTIONS and one for GET_PARAMETER; neither 401 was reported.
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[1].result, 0);
}

// Two requests left without credentials before the first challenge: the second 401 is not taken as a refusal.
TEST_F(RtspAuthenticationTest, RequestsInFlightAtTheChallengeAreSentAgainWithIt) {
  Connect();
  client_->sendOptionsCommand(RecordReply, &credentials_);
  client_->sendDescribeCommand(RecordReply);
  const char* challenge = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n\"\r\n";
  // Both replies arrive in one piece. When the second is read, the client has already answered the
  // first with credentials, so it must judge by what request 2 itself carried, which was none.
  transport_->Deliver(ReplyText("401 Unauthorized", 1, challenge) + ReplyText("401 Unauthorized", 2, challenge));
  const std::vector<RtspMessage> requests = transport_->Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].method, "OPTIONS");
  EXPECT_EQ(requests[3].method, "DESCRIBE");
  EXPECT_NE(requests[3].headers.Find("Authorization"), nullptr);
  // The repeated requests have CSeq numbers of their own, 3 and 4, and the replies are matched to
  // those.
  transport_->Deliver(ReplyText("200 OK", 3) + ReplyText("200 OK", 4, "", "v=0\r\n"));
  ASSERT_EQ(calls().size(), 2u);
  EXPECT_EQ(calls()[0].result, 0);
  EXPECT_EQ(calls()[1].result, 0);
}

TEST_F(RtspAuthenticationTest, TakesCredentialsFromTheStreamUriWhenGivenNone) {
  transport_->uri.user = "user";
  transport_->uri.password = "pass";
  // The client is made again after the URI has its user and password, as the rig's first client
  // was created without them.
  Medium::close(client_);
  client_ = transport::TransportRTSPClient::createNew(*media_.env, transport_, 0, "");
  Connect();
  client_->sendOptionsCommand(RecordReply);
  transport_->Answer("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n");
  EXPECT_EQ(AuthorizationOfLast(), kBasic);
  EXPECT_EQ(transport_->Last().uri, kCameraUrl) << "the URL carries no credentials";
}

}  // namespace
}  // namespace media::test
