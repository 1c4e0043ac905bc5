/*
 * Tests how RTSP authentication goes from a camera's 401 reply to the Authorization value sent
 * back. ParseChallenges turns WWW-Authenticate text into Challenge objects. An Authenticator takes
 * those in OnChallenge, picks a scheme or refuses, and then Authorize builds a value for each
 * request. OnChallenge has to come first, and the nonce and its use count carry over from one
 * Authorize call to the next. Random bytes are passed in as a function, so the Digest answers are
 * repeatable and can be compared as exact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media/rtsp/authenticate_header.h"
#include "platform/media/rtsp/authenticator.h"

namespace media {
namespace {

// The values in headers are added as separate header lines, while challenges is the single flat
// list expected from them together, in order of appearance.
struct ChallengeCase {
  const char* name;
  std::vector<std::string> headers;                                          // WWW-Authenticate values of one reply
  std::vector<std::vector<std::pair<std::string, std::string>>> challenges;  // scheme first as {"", scheme}
};

// What cameras put in their 401 replies.
const ChallengeCase kChallenges[] = {
    {"basic", {"Basic realm=\"IP Camera\""}, {{{"", "Basic"}, {"realm", "IP Camera"}}}},
    {"digest and basic in one header",
     {"Digest realm=\"cam\", nonce=\"a1b2c3\", qop=\"auth,auth-int\", Basic realm=\"cam\""},
     {{{"", "Digest"}, {"realm", "cam"}, {"nonce", "a1b2c3"}, {"qop", "auth,auth-int"}},
      {{"", "Basic"}, {"realm", "cam"}}}},
    {"several headers",
     {"Basic realm=\"cam\"", "Digest realm=\"cam\", nonce=\"n\", algorithm=MD5, stale=FALSE"},
     {{{"", "Basic"}, {"realm", "cam"}},
      {{"", "Digest"}, {"realm", "cam"}, {"nonce", "n"}, {"algorithm", "MD5"}, {"stale", "FALSE"}}}},
    {"no commas between parameters",
     {"Digest realm=\"cam\" nonce=\"n1\" opaque=\"o\""},
     {{{"", "Digest"}, {"realm", "cam"}, {"nonce", "n1"}, {"opaque", "o"}}}},
    {"escapes and unquoted values",
     {"digest REALM=\"a \\\"b\\\" c\", nonce=abc/+=, stale=true"},
     {{{"", "digest"}, {"realm", "a \"b\" c"}, {"nonce", "abc/+="}, {"stale", "true"}}}},
    {"unknown scheme first",
     {"Negotiate, NTLM, Digest realm=\"r\", nonce=\"n\""},
     {{{"", "Negotiate"}}, {{"", "NTLM"}}, {{"", "Digest"}, {"realm", "r"}, {"nonce", "n"}}}},
    {"unterminated quote", {"Basic realm=\"cam"}, {{{"", "Basic"}, {"realm", "cam"}}}},
    {"stray characters", {"@@ Basic realm=x ,,"}, {{{"", "Basic"}, {"realm", "x"}}}},
};

// The number of challenges does not follow the number of headers: one value may hold several
// schemes, and several headers add up to one list.
TEST(AuthenticateHeader, ReadsEveryChallenge) {
  for (const ChallengeCase& test : kChallenges) {
    SCOPED_TRACE(test.name);
    HeaderList headers;
    for (const std::string& value : test.headers) headers.Add("WWW-Authenticate", value);
    const std::vector<Challenge> challenges = ParseChallenges(headers);
    // This has to stop the test on a mismatch, because the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(challenges.size(), test.challenges.size());
    for (std::size_t i = 0; i < challenges.size(); ++i) {
      const auto& want = test.challenges[i];
      EXPECT_EQ(challenges[i].scheme, want[0].second);
      // The first entry of want is the scheme, so the parameters number one less and the loop
      // below starts at 1.
      EXPECT_EQ(challenges[i].params.size(), want.size() - 1);
      // The lookup ignores the case of names: the table has a header with REALM that is asked for
      // as realm. The scheme above is compared exactly as the header spelled it.
      for (std::size_t p = 1; p < want.size(); ++p) EXPECT_EQ(challenges[i].Param(want[p].first), want[p].second);
    }
  }
}

// Each text holds 100 entries, more than the parser keeps. The surplus is dropped, and what was
// read up to the limit is still returned.
TEST(AuthenticateHeader, CapsChallengesAndParameters) {
  std::string many;
  for (int i = 0; i < 100; ++i) many.append("Basic realm=\"r").append(std::to_string(i)).append("\", ");
  EXPECT_EQ(ParseChallenges(many).size(), kMaxChallenges);
  std::string params = "Digest ";
  for (int i = 0; i < 100; ++i) params.append("p").append(std::to_string(i)).append("=1, ");
  EXPECT_EQ(ParseChallenges(params).at(0).params.size(), kMaxChallengeParams);
}

// The input is filled by position: user, password, realm, nonce, method, URI, algorithm, qop,
// nonce count, cnonce. Reordering the fields of DigestInput would silently change what these
// vectors test, as they are all text.
struct DigestVector {
  const char* name;
  DigestInput input;
  const char* response;
};

// RFC 2617 section 3.5 and RFC 7616 section 3.9.1 give the first two; the others were computed apart from
// this code, with a general-purpose MD5.
const DigestVector kDigestVectors[] = {
    {"RFC 2617 section 3.5",
     {"Mufasa", "Circle Of Life", "testrealm@host.com", "dcd98b7102dd2f0e8b11d0f600bfb0c093", "GET", "/dir/index.html",
      "", "auth", "00000001", "0a4f113b"},
     "6629fae49393a05397450978507c4ef1"},
    {"RFC 7616 section 3.9.1 (MD5)",
     {"Mufasa", "Circle of Life", "http-auth@example.org", "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v", "GET",
      "/dir/index.html", "MD5", "auth", "00000001", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"},
     "8ca523f5e9506fed4657c9700eebdbec"},
    {"no qop (RFC 2069 form)",
     {"admin", "12345", "IP Camera", "4c6f7264", "DESCRIBE", "rtsp://192.0.2.7:554/live", "", "", "", ""},
     "faf90511be49c7def2b9e1c87d0dd9c1"},
    {"MD5-sess",
     {"admin", "12345", "IP Camera", "4c6f7264", "DESCRIBE", "rtsp://192.0.2.7:554/live", "MD5-sess", "auth",
      "00000001", "0123456789abcdef"},
     "be9d7e7faeb945a070a198cf5ff2a73c"},
};

// The cnonce and count are part of the input here, so the hash is checked on its own, without an
// Authenticator or random bytes.
TEST(DigestResponse, KnownVectors) {
  for (const DigestVector& test : kDigestVectors) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(DigestResponse(test.input), test.response);
  }
}

// Fills the cnonce bytes with 00 01 02 ... so the cnonce is "0001020304050607".
bool CountingRandom(std::span<std::uint8_t> bytes) {
  // Eight bytes become the sixteen hex digits that the tests below expect as the cnonce.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return true;
}

// The at call throws when the text holds no challenge, which fails the test instead of reading
// past an empty vector.
Challenge Parsed(const std::string& value) { return ParseChallenges(value).at(0); }

// Our Authorization value has the auth-param syntax of a challenge, so the same parser reads it back.
Challenge ReadBack(const std::optional<std::string>& authorization) {
  // A fatal assertion needs a function that returns void, so this one records the failure and goes
  // on. The empty Challenge returned in that case keeps the caller from reading an empty optional.
  EXPECT_TRUE(authorization);
  return authorization ? Parsed(*authorization) : Challenge{};
}

// The password contains a quote on purpose. It enters the Digest hash and the Basic encoding as it
// is, so escaping it would change the expected values.
const Credentials kCredentials{"admin", "pa\"ss"};

// One Authenticator is kept through the whole test because the count belongs to its current nonce:
// two requests on n1 give 1 and 2, and the first on n2 gives 1 again.
TEST(Authenticator, DigestWithQopCountsUpAndRestartsOnANewNonce) {
  Authenticator auth(kCredentials, CountingRandom);
  std::string error;
  // Basic comes first in the header, yet Digest is chosen. From the qop list, auth is picked
  // although auth-int stands before it.
  ASSERT_EQ(auth.OnChallenge(ParseChallenges("Basic realm=\"cam\", Digest realm=\"cam\", nonce=\"n1\", "
                                             "qop=\"auth-int, auth\", opaque=\"op\""),
                             error),
            Authenticator::ChallengeResult::kAnswer);
  EXPECT_EQ(auth.scheme(), Authenticator::Scheme::kDigest);

  // The whole value is compared, so the order of the parameters and their quoting count: qop and
  // nc are written without quotes. There is no algorithm parameter, as the challenge named none.
  EXPECT_EQ(auth.Authorize("DESCRIBE", "rtsp://cam/live", error),
            "Digest username=\"admin\", realm=\"cam\", nonce=\"n1\", uri=\"rtsp://cam/live\", qop=auth, "
            "nc=00000001, cnonce=\"0001020304050607\", response=\"7da526a4eae8f3734226871596f681a9\", opaque=\"op\"");
  // The nonce is the same but the method, the URI and the count differ, so the response must
  // differ too. An answer cannot be stored and sent again for another request.
  const Challenge second = ReadBack(auth.Authorize("SETUP", "rtsp://cam/live/track1", error));
  EXPECT_EQ(second.Param("nc"), "00000002");
  EXPECT_EQ(second.Param("uri"), "rtsp://cam/live/track1");
  EXPECT_EQ(second.Param("response"), "c21d1f01db0b2318df65b27612513488");

  // The nonce went stale mid-session: same credentials, new nonce, the count starts again.
  ASSERT_EQ(auth.OnChallenge({Parsed("Digest realm=\"cam\", nonce=\"n2\", qop=\"auth\", stale=true")}, error),
            Authenticator::ChallengeResult::kAnswer);
  const Challenge third = ReadBack(auth.Authorize("SETUP", "rtsp://cam/live/track1", error));
  EXPECT_EQ(third.Param("nonce"), "n2");
  EXPECT_EQ(third.Param("nc"), "00000001");
  EXPECT_EQ(third.Param("response"), "8491a96199ed2c6a16350ed74c96e631");
  // The new challenge had no opaque, and the value from the earlier one must not linger.
  EXPECT_FALSE(third.Has("opaque"));
}

// Without qop the response is made from the nonce alone, with no count or cnonce. The random
// source here always fails, so an attempt to draw a cnonce would be noticed.
TEST(Authenticator, DigestWithoutQopHasNoCountOrCnonce) {
  Authenticator auth(kCredentials, [](std::span<std::uint8_t>) { return false; });  // never asked for
  std::string error;
  ASSERT_EQ(auth.OnChallenge({Parsed("Digest realm=\"cam\", nonce=\"n1\", algorithm=MD5")}, error),
            Authenticator::ChallengeResult::kAnswer);
  const Challenge answer = ReadBack(auth.Authorize("DESCRIBE", "rtsp://cam/live", error));
  EXPECT_EQ(answer.Param("response"), "d66de4ce71ef6a5a13af130ac59dfd24");
  // The algorithm is sent back because this challenge named it, unlike in the qop test above.
  EXPECT_EQ(answer.Param("algorithm"), "MD5");
  EXPECT_FALSE(answer.Has("nc"));
  EXPECT_FALSE(answer.Has("cnonce"));
  EXPECT_FALSE(answer.Has("qop"));
}

// The three challenges are tried against what the Authenticator can compute: the first fails on
// its algorithm, the second on its qop, so the scheme becomes Basic even though Digest is normally
// preferred.
TEST(Authenticator, BasicWhenNoDigestCanBeAnswered) {
  Authenticator auth(kCredentials, CountingRandom);
  std::string error;
  // SHA-256 and auth-int only are beyond us; Basic is what is left.
  ASSERT_EQ(auth.OnChallenge(ParseChallenges("Digest realm=\"c\", nonce=\"n\", algorithm=SHA-256, "
                                             "Digest realm=\"c\", nonce=\"n\", qop=\"auth-int\", Basic realm=\"c\""),
                             error),
            Authenticator::ChallengeResult::kAnswer);
  EXPECT_EQ(auth.scheme(), Authenticator::Scheme::kBasic);
  EXPECT_EQ(auth.Authorize("DESCRIBE", "rtsp://cam/live", error), "Basic YWRtaW46cGEic3M=");
}

// Walks through the ways authentication can fail, and checks that the message given names neither
// the user nor the password.
TEST(Authenticator, RejectionUnsupportedAndErrorsWithoutCredentials) {
  const Credentials secret{"viewer", "s3cr3t-PW"};
  std::string error;
  // Looks at the shared error string, so it must run directly after the call that failed. Later it
  // would judge a message left by some other step.
  auto expect_clean = [&] {
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find("viewer"), std::string::npos) << error;
    EXPECT_EQ(error.find("s3cr3t"), std::string::npos) << error;
  };

  Authenticator digest(secret, CountingRandom);
  const std::vector<Challenge> challenge = ParseChallenges("Digest realm=\"cam\", nonce=\"n1\", qop=auth");
  // Authorize gives no value until a challenge has been accepted, and explains why in error.
  EXPECT_EQ(digest.Authorize("DESCRIBE", "rtsp://cam/live", error), std::nullopt);  // nothing to answer yet
  expect_clean();
  ASSERT_EQ(digest.OnChallenge(challenge, error), Authenticator::ChallengeResult::kAnswer);
  // The answer has to be made before the challenge is repeated: the same nonce coming back then
  // means the credentials were turned down.
  ASSERT_TRUE(digest.Authorize("DESCRIBE", "rtsp://cam/live", error));
  // The same nonce again, not stale: the camera refused what we sent.
  EXPECT_EQ(digest.OnChallenge(challenge, error), Authenticator::ChallengeResult::kRejected);
  expect_clean();
  // A new nonce is answered again (the session bounds its retries).
  EXPECT_EQ(digest.OnChallenge(ParseChallenges("Digest realm=\"cam\", nonce=\"n2\""), error),
            Authenticator::ChallengeResult::kAnswer);

  Authenticator basic(secret, CountingRandom);
  ASSERT_EQ(basic.OnChallenge(ParseChallenges("Basic realm=\"cam\""), error), Authenticator::ChallengeResult::kAnswer);
  ASSERT_TRUE(basic.Authorize("DESCRIBE", "rtsp://cam/live", error));
  // Basic has no nonce that could show a fresh start, so a second Basic challenge after an answer
  // counts as a refusal.
  EXPECT_EQ(basic.OnChallenge(ParseChallenges("Basic realm=\"cam\""), error),
            Authenticator::ChallengeResult::kRejected);
  expect_clean();

  // None of the offered schemes can be answered. The message names what the camera offered, which
  // the NTLM check below relies on.
  EXPECT_EQ(Authenticator(secret, CountingRandom).OnChallenge(ParseChallenges("NTLM, Negotiate"), error),
            Authenticator::ChallengeResult::kUnsupported);
  expect_clean();
  EXPECT_NE(error.find("NTLM"), std::string::npos);
  // Without credentials even Basic cannot be answered, so the result is the same as for an unknown
  // scheme.
  EXPECT_EQ(Authenticator({}, CountingRandom).OnChallenge(ParseChallenges("Basic realm=\"c\""), error),
            Authenticator::ChallengeResult::kUnsupported);

  // Basic joins the user name and password with a colon, so a name that contains one could not be
  // split correctly at the other end. The challenge itself is accepted, and the problem shows up
  // in Authorize.
  Authenticator colon({"vie:wer", "s3cr3t-PW"}, CountingRandom);
  ASSERT_EQ(colon.OnChallenge(ParseChallenges("Basic realm=\"c\""), error), Authenticator::ChallengeResult::kAnswer);
  EXPECT_EQ(colon.Authorize("DESCRIBE", "rtsp://cam/live", error), std::nullopt);
  EXPECT_EQ(error.find("vie:wer"), std::string::npos) << error;

  // This challenge has qop=auth and therefore needs a cnonce. When the random source reports
  // failure, Authorize gives up instead of sending a value made without one.
  Authenticator no_random(secret, [](std::span<std::uint8_t>) { return false; });
  ASSERT_EQ(no_random.OnChallenge(challenge, error), Authenticator::ChallengeResult::kAnswer);
  EXPECT_EQ(no_random.Authorize("DESCRIBE", "rtsp://cam/live", error), std::nullopt);
  expect_clean();
}

// Covers text that cannot go into a header line as it stands. Line breaks are refused, whether
// they come from the camera or from the credentials, while a quote can be escaped and is let
// through.
TEST(Authenticator, RefusesWhatWouldBreakTheHeader) {
  std::string error;
  // A nonce with a control character is not echoed; the challenge is not usable.
  Authenticator auth(kCredentials, CountingRandom);
  // The Challenge is built by hand so that the line break reaches OnChallenge exactly as written,
  // without the parser in between.
  EXPECT_EQ(auth.OnChallenge({Challenge{"Digest", {{"realm", "cam"}, {"nonce", "n\r\nX: 1"}}}}, error),
            Authenticator::ChallengeResult::kUnsupported);
  // A user name with a line break cannot be sent in Digest.
  Authenticator broken({"admin\r\nX-Injected: 1", "pw"}, CountingRandom);
  // The nonce and realm are fine, so the challenge is accepted. The user name is checked when
  // Authorize has to write it.
  ASSERT_EQ(broken.OnChallenge(ParseChallenges("Digest realm=\"cam\", nonce=\"n\""), error),
            Authenticator::ChallengeResult::kAnswer);
  EXPECT_EQ(broken.Authorize("DESCRIBE", "rtsp://cam/live", error), std::nullopt);
  // The message must not repeat the user name, or the line break would move into whatever prints
  // the error.
  EXPECT_EQ(error.find("Injected"), std::string::npos);
  // A quote in the user name is escaped inside the quoted string.
  Authenticator quoted({"a\"b", "pw"}, CountingRandom);
  ASSERT_EQ(quoted.OnChallenge(ParseChallenges("Digest realm=\"cam\", nonce=\"n\""), error),
            Authenticator::ChallengeResult::kAnswer);
  // Reading the value back undoes the escaping, so the name must come out with its single quote
  // and no backslash.
  EXPECT_EQ(ReadBack(quoted.Authorize("DESCRIBE", "rtsp://cam/live", error)).Param("username"), "a\"b");
}

}  // namespace
}  // namespace media
