// Who may stream: Basic and Digest authorization of the RTSP service against the camera's accounts, as the
// model's network_rtsp_authmode asks.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

#include "camera_sim/rtsp_client.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

// Sends RTSP requests with handmade Authorization lines and checks which of them the camera lets
// through under Basic, Digest and disabled authorization. For Digest, a DESCRIBE without
// credentials first draws a 401, whose challenge carries a realm and a nonce. ChallengeParameter
// cuts these out, and DigestLine hashes them with the account, method and URI through Md5. The
// nonce belongs to one connection, so the challenge and its answer have to go through the same
// RtspClient.
std::string Md5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Two lower-case digits a byte, high half first: 0x0a becomes "0a". The text is hashed again in
  // DigestLine, so the case of the digits matters.
  for (unsigned i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

// A quoted parameter of a challenge.
std::string ChallengeParameter(const std::string& challenge, const std::string& name) {
  const std::size_t start = challenge.find(name + "=\"");
  // A parameter that the challenge lacks comes back empty.
  if (start == std::string::npos) return {};
  // Skips the name, the equals sign and the opening quote.
  const std::size_t value = start + name.size() + 2;
  return challenge.substr(value, challenge.find('"', value) - value);
}

// The defaults make a correct answer for a DESCRIBE by root, so a test case sets only the field it
// wants to differ.
struct DigestAnswer {
  std::string user = "root";
  std::string password = "secret";
  std::string uri;  // empty: the request's
  std::string qop;  // "auth" or none
  std::string method = "DESCRIBE";
};

std::string DigestLine(const std::string& challenge, const std::string& url, const DigestAnswer& answer) {
  const std::string realm = ChallengeParameter(challenge, "realm");
  const std::string nonce = ChallengeParameter(challenge, "nonce");
  // The same URI goes into the line and the hash, so a differing one is consistent in itself and
  // wrong only for the request it is sent with.
  const std::string uri = answer.uri.empty() ? url : answer.uri;
  const std::string a1 = Md5(answer.user + ":" + realm + ":" + answer.password);
  const std::string a2 = Md5(answer.method + ":" + uri);
  std::string line = "Authorization: Digest username=\"" + answer.user + "\", realm=\"" + realm + "\", nonce=\"" +
                     nonce + "\", uri=\"" + uri + "\", response=\"";
  if (answer.qop.empty()) return line + Md5(a1 + ":" + nonce + ":" + a2) + "\"";
  // With qop the counter and the client's nonce are part of the hash, so the line must carry
  // exactly the values that were hashed, or the other side cannot repeat it.
  return line + Md5(a1 + ":" + nonce + ":00000001:0a4f113b:auth:" + a2) +
         "\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"";
}

TEST(RtspAuthorization, BasicTakesTheAccountsPasswordsAndOptionsNeedsNone) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  RtspClient client(camera->rtsp_port());
  const std::string url = client.Url("live1s1.sdp");
  EXPECT_EQ(client.Request("OPTIONS", url).status, 200);
  const RtspReply challenged = client.Request("DESCRIBE", url);
  EXPECT_EQ(challenged.status, 401);
  EXPECT_EQ(challenged.Header("www-authenticate"), "Basic realm=\"current\"");
  const struct {
    std::string user;
    std::string password;
    int status;
  } cases[] = {
      {"root", "secret", 200}, {"root", "wrong", 401},
      {"root", "", 401},       {"viewer", "", 200},  // a model user keeps its empty password; every role may stream
      {"nobody", "", 401},
  };
  // All cases share one connection, and the wrong password follows the right one: each request is
  // judged by its own line, and an earlier success does not carry over.
  for (const auto& c : cases) {
    EXPECT_EQ(client.Request("DESCRIBE", url, {BasicAuthorizationLine(c.user, c.password)}).status, c.status)
        << c.user << ":" << c.password;
  }
  // SETUP is checked against the accounts as well, not just DESCRIBE.
  EXPECT_EQ(client
                .Request("SETUP", client.Url("live1s1.sdp/trackID=1"),
                         {BasicAuthorizationLine("root", "wrong"), "Transport: RTP/AVP/TCP;unicast;interleaved=0-1"})
                .status,
            401);
  const auto requests = camera->RtspRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().status, 401);
  // Index 0 is the OPTIONS request and 1 the DESCRIBE without credentials.
  EXPECT_EQ(requests[2].user, "root");  // the first DESCRIBE that was let through
}

TEST(RtspAuthorization, DigestTakesTheAccountsPasswordOverThisConnectionsNonce) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  // Set before the client connects and asks for its challenge.
  ASSERT_TRUE(camera->SetParameter("network_rtsp_authmode", "digest"));
  RtspClient client(camera->rtsp_port());
  const std::string url = client.Url("live1s1.sdp");
  const RtspReply challenged = client.Request("DESCRIBE", url);
  ASSERT_EQ(challenged.status, 401);
  const std::string challenge = challenged.Header("www-authenticate");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  ASSERT_EQ(challenge.rfind("Digest ", 0), 0u) << challenge;
  EXPECT_EQ(ChallengeParameter(challenge, "realm"), "current");
  EXPECT_EQ(ChallengeParameter(challenge, "nonce").size(), 32u);

  // One challenge serves all cases, so the nonce has to stay valid over several requests, refused
  // ones included.
  const struct {
    const char* name;
    DigestAnswer answer;
    int status;
  } cases[] = {
      {"right password", {}, 200},
      {"with qop=auth", {.qop = "auth"}, 200},
      {"wrong password", {.password = "wrong"}, 401},
      {"another URI", {.uri = client.Url("live1s2.sdp")}, 401},
      {"another method", {.method = "PLAY"}, 401},
      {"unknown user", {.user = "nobody", .password = ""}, 401},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client.Request("DESCRIBE", url, {DigestLine(challenge, url, c.answer)}).status, c.status) << c.name;
  }
  EXPECT_EQ(client.Request("DESCRIBE", url, RootAuthorization()).status, 401) << "Basic, where Digest is asked for";

  // Another connection has a nonce of its own.
  RtspClient other(camera->rtsp_port());
  // The line is the one accepted on the first connection; only the nonce is foreign here.
  EXPECT_EQ(other.Request("DESCRIBE", url, {DigestLine(challenge, url, {})}).status, 401);
}

TEST(RtspAuthorization, DisabledAsksForNothing) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->SetParameter("network_rtsp_authmode", "disable"));
  RtspClient client(camera->rtsp_port());
  // No Authorization line is sent at all.
  EXPECT_EQ(client.Request("DESCRIBE", client.Url("live1s1.sdp")).status, 200);
}

}  // namespace
}  // namespace corvane::camera_sim::test
