// Answers a server's authentication challenges: Digest with MD5 (RFC 7616, with and without qop=auth; RFC
// 2617's MD5-sess too) and Basic (RFC 7617).
//
// The session hands the challenges of each 401 reply to OnChallenge, which picks the strongest one it can
// answer (Digest over Basic), and asks Authorize for the Authorization value of every request after that.
// With qop=auth each request counts up the nonce count; a new nonce (after "stale=true", or simply a new
// one mid-session) starts the count again at 1. The cnonce comes from the random source given, so that a
// test can fix it. Error texts never hold the user name or the password.
//
// MD5 comes from libcrypto's EVP interface. Single-threaded: one object per session.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATOR_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATOR_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/authenticate_header.h"

namespace media {

struct Credentials {
  std::string user;
  std::string password;
};

// What one Digest response is computed from (RFC 7616 section 3.4.1).
struct DigestInput {
  std::string_view user;
  std::string_view password;
  std::string_view realm;
  std::string_view nonce;
  std::string_view method;
  std::string_view uri;        // the digest-uri: the Request-URI of the request
  std::string_view algorithm;  // "", "MD5" or "MD5-sess"
  std::string_view qop;        // "" (RFC 2069 form) or "auth"
  std::string_view nc;         // eight hex digits, with qop
  std::string_view cnonce;     // with qop or MD5-sess
};

// The "response" value in lower-case hex; nothing when libcrypto offers no MD5 (a FIPS-only build).
std::optional<std::string> DigestResponse(const DigestInput& input);

class Authenticator {
 public:
  // Fills the span with unpredictable bytes; false when it cannot.
  using RandomSource = std::function<bool(std::span<std::uint8_t>)>;
  enum class Scheme { kNone, kBasic, kDigest };
  enum class ChallengeResult {
    kAnswer,       // resend the request with Authorize()
    kRejected,     // the server refused the credentials we sent for this very challenge
    kUnsupported,  // nothing offered that we can answer, or no credentials to answer with
  };

  // libcrypto's RAND_bytes.
  static bool SystemRandom(std::span<std::uint8_t> bytes);

  explicit Authenticator(Credentials credentials, RandomSource random = SystemRandom);

  ChallengeResult OnChallenge(const std::vector<Challenge>& challenges, std::string& error);

  // The Authorization header value for a request; nothing (with the reason in `error`) before a challenge
  // was accepted, or when the credentials cannot be sent in that scheme.
  std::optional<std::string> Authorize(std::string_view method, std::string_view uri, std::string& error);

  Scheme scheme() const { return scheme_; }

 private:
  std::optional<std::string> AuthorizeBasic(std::string& error);
  std::optional<std::string> AuthorizeDigest(std::string_view method, std::string_view uri, std::string& error);

  Credentials credentials_;
  RandomSource random_;
  Scheme scheme_ = Scheme::kNone;
  std::string realm_;
  std::string nonce_;
  std::string opaque_;
  std::string algorithm_;  // as the server wrote it; empty when it named none
  bool qop_auth_ = false;
  std::uint32_t nonce_count_ = 0;
  bool answered_ = false;  // an Authorization was built since the current challenge was taken
};

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATOR_H_
