#include "platform/media/rtsp/authenticator.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>

#include "platform/media/rtsp/base64.h"
#include "platform/media/rtsp/text.h"

namespace media {
namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
  }
  return out;
}

std::optional<std::string> Md5Hex(std::string_view text) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  const EVP_MD* md5 = EVP_md5();
  if (md5 == nullptr || EVP_Digest(text.data(), text.size(), digest.data(), &length, md5, nullptr) != 1) {
    return std::nullopt;
  }
  return Hex(std::span(digest.data(), length));
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) out += ':';
    first = false;
    out += part;
  }
  return out;
}

// A quoted-string (RFC 7230 section 3.2.6) holding `text`; the caller has refused control characters.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

bool IsMd5(std::string_view algorithm) {
  return algorithm.empty() || EqualsIgnoreCase(algorithm, "MD5") || EqualsIgnoreCase(algorithm, "MD5-sess");
}

bool OffersQopAuth(const Challenge& challenge) {
  for (std::string_view qop : SplitTrimmed(challenge.Param("qop"), ',')) {
    if (EqualsIgnoreCase(qop, "auth")) return true;
  }
  return false;
}

// A Digest challenge we can answer: MD5, a nonce, and either no qop (RFC 2069) or one that includes "auth".
bool IsUsableDigest(const Challenge& challenge) {
  if (!EqualsIgnoreCase(challenge.scheme, "Digest") || challenge.Param("nonce").empty()) return false;
  if (!IsMd5(challenge.Param("algorithm"))) return false;
  // These go back in our Authorization header, which holds no control characters.
  for (std::string_view echoed : {challenge.Param("realm"), challenge.Param("nonce"), challenge.Param("opaque")}) {
    if (HoldsControl(echoed)) return false;
  }
  return !challenge.Has("qop") || OffersQopAuth(challenge);
}

const Challenge* Strongest(const std::vector<Challenge>& challenges) {
  const Challenge* basic = nullptr;
  for (const Challenge& challenge : challenges) {
    if (IsUsableDigest(challenge)) return &challenge;
    if (basic == nullptr && EqualsIgnoreCase(challenge.scheme, "Basic")) basic = &challenge;
  }
  return basic;
}

std::string OfferedSchemes(const std::vector<Challenge>& challenges) {
  std::string out;
  for (const Challenge& challenge : challenges) {
    if (!out.empty()) out += ", ";
    out += Printable(challenge.scheme, 32);
    if (challenge.Has("algorithm")) out.append(" ").append(Printable(challenge.Param("algorithm"), 32));
  }
  return out.empty() ? "none" : out;
}

}  // namespace

std::optional<std::string> DigestResponse(const DigestInput& in) {
  std::optional<std::string> ha1 = Md5Hex(Join({in.user, in.realm, in.password}));
  if (ha1 && EqualsIgnoreCase(in.algorithm, "MD5-sess")) ha1 = Md5Hex(Join({*ha1, in.nonce, in.cnonce}));
  const std::optional<std::string> ha2 = Md5Hex(Join({in.method, in.uri}));
  if (!ha1 || !ha2) return std::nullopt;
  if (in.qop.empty()) return Md5Hex(Join({*ha1, in.nonce, *ha2}));
  return Md5Hex(Join({*ha1, in.nonce, in.nc, in.cnonce, in.qop, *ha2}));
}

bool Authenticator::SystemRandom(std::span<std::uint8_t> bytes) {
  return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

Authenticator::Authenticator(Credentials credentials, RandomSource random)
    : credentials_(std::move(credentials)), random_(std::move(random)) {}

Authenticator::ChallengeResult Authenticator::OnChallenge(const std::vector<Challenge>& challenges,
                                                          std::string& error) {
  const Challenge* chosen = Strongest(challenges);
  if (chosen == nullptr) {
    error = "no supported authentication challenge (offered: " + OfferedSchemes(challenges) + ")";
    return ChallengeResult::kUnsupported;
  }
  if (credentials_.user.empty() && credentials_.password.empty()) {
    error = "the camera asks for authentication but no credentials are set";
    return ChallengeResult::kUnsupported;
  }
  const Scheme scheme = EqualsIgnoreCase(chosen->scheme, "Digest") ? Scheme::kDigest : Scheme::kBasic;
  const std::string_view nonce = chosen->Param("nonce");
  // A second challenge for what we already answered means the credentials are wrong, unless the server
  // says only the nonce was stale (RFC 7616 section 3.3).
  const bool stale = EqualsIgnoreCase(chosen->Param("stale"), "true");
  if (answered_ && scheme == scheme_ && !stale && (scheme == Scheme::kBasic || nonce == nonce_)) {
    error = "the camera rejected the credentials";
    return ChallengeResult::kRejected;
  }
  if (scheme != scheme_ || nonce != nonce_) nonce_count_ = 0;
  scheme_ = scheme;
  realm_ = chosen->Param("realm");
  nonce_ = nonce;
  opaque_ = chosen->Param("opaque");
  algorithm_ = chosen->Param("algorithm");
  qop_auth_ = OffersQopAuth(*chosen);
  answered_ = false;
  return ChallengeResult::kAnswer;
}

std::optional<std::string> Authenticator::Authorize(std::string_view method, std::string_view uri, std::string& error) {
  switch (scheme_) {
    case Scheme::kNone: error = "no authentication challenge to answer"; return std::nullopt;
    case Scheme::kBasic: return AuthorizeBasic(error);
    case Scheme::kDigest: return AuthorizeDigest(method, uri, error);
  }
  return std::nullopt;
}

std::optional<std::string> Authenticator::AuthorizeBasic(std::string& error) {
  // RFC 7617 section 2: the user-id cannot hold a colon, since the first colon ends it.
  if (credentials_.user.find(':') != std::string::npos) {
    error = "the user name holds a colon, which Basic authentication cannot carry";
    return std::nullopt;
  }
  answered_ = true;
  return "Basic " + Base64Encode(credentials_.user + ':' + credentials_.password);
}

std::optional<std::string> Authenticator::AuthorizeDigest(std::string_view method, std::string_view uri,
                                                          std::string& error) {
  if (HoldsControl(credentials_.user) || HoldsControl(uri)) {
    error = "the user name or the URI holds a control character";
    return std::nullopt;
  }
  std::string nc;
  std::string cnonce;
  const bool sess = EqualsIgnoreCase(algorithm_, "MD5-sess");
  if (qop_auth_ || sess) {
    std::array<std::uint8_t, 8> random{};
    if (!random_ || !random_(random)) {
      error = "no random bytes for the digest cnonce";
      return std::nullopt;
    }
    cnonce = Hex(random);
    char count[9];
    std::snprintf(count, sizeof(count), "%08x", nonce_count_ + 1);
    nc = count;
  }
  const std::optional<std::string> response =
      DigestResponse({credentials_.user, credentials_.password, realm_, nonce_, method, uri, algorithm_,
                      qop_auth_ ? "auth" : "", nc, cnonce});
  if (!response) {
    error = "MD5 is not available from libcrypto";
    return std::nullopt;
  }
  if (qop_auth_) ++nonce_count_;
  answered_ = true;

  std::string value = "Digest username=" + Quoted(credentials_.user) + ", realm=" + Quoted(realm_) +
                      ", nonce=" + Quoted(nonce_) + ", uri=" + Quoted(uri);
  if (!algorithm_.empty()) value += ", algorithm=" + algorithm_;
  if (qop_auth_) value += ", qop=auth, nc=" + nc + ", cnonce=" + Quoted(cnonce);
  value += ", response=" + Quoted(*response);
  if (!opaque_.empty()) value += ", opaque=" + Quoted(opaque_);
  return value;
}

}  // namespace media
