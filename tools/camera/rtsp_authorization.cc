/*
 * Decides whether an RTSP request is granted, by Digest, by Basic or without a check, as the
 * camera's parameters select. Both checks look the user up in the account map and yield the name
 * on success and nothing on a failure, so a refusal does not tell its reason and just carries the
 * challenge of the mode in force. A Digest answer is tied to the nonce passed in, so the nonce of
 * the challenge has to be kept and passed again with the client's next request.
 */
#include "camera/rtsp_authorization.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "camera/basic_authorization.h"

namespace corvane::camera_sim {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

bool SameSecret(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes a time that does not depend on where the contents differ. It reads the
  // same count from both sides, so the sizes have to be compared first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Hex(const unsigned char* bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xf];
  }
  return hex;
}

void SkipBlanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The parameters of a Digest credentials value (RFC 2617 section 3.2.2), names in lower case; none when it
// is of another scheme or cannot be read.
std::optional<std::map<std::string, std::string>> DigestParameters(std::string_view value) {
  SkipBlanks(value);
  // The blank after the scheme is part of the comparison, so a longer scheme name that begins with
  // "digest" does not match.
  if (value.size() < 7 || LowerCase(value.substr(0, 7)) != "digest ") return std::nullopt;
  value.remove_prefix(7);
  std::map<std::string, std::string> parameters;
  // Each round takes one name, its "=" and its value, then a comma if there is one. A comma at the
  // very end is accepted, since the next round finds the text empty and returns.
  while (true) {
    SkipBlanks(value);
    if (value.empty()) return parameters;
    const std::size_t equals = value.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    std::string name = LowerCase(value.substr(0, equals));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    value.remove_prefix(equals + 1);
    SkipBlanks(value);
    std::string text;
    if (!value.empty() && value.front() == '"') {
      // Inside quotes a comma is plain text and a backslash makes the next character literal, so
      // \" adds a quote without ending the value. The index stops on the closing quote, or at the
      // size when there is none.
      std::size_t i = 1;
      for (; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
      }
      if (i == value.size()) return std::nullopt;  // unterminated
      value.remove_prefix(i + 1);
    } else {
      // An unquoted value runs to the next comma, which is left in place for the end of the round
      // to remove.
      const std::size_t end = value.find(',');
      text = value.substr(0, end);
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      value.remove_prefix(end == std::string_view::npos ? value.size() : end);
    }
    // A name given twice makes the whole value unreadable, so neither of the two texts wins.
    if (!parameters.emplace(std::move(name), std::move(text)).second) return std::nullopt;
    SkipBlanks(value);
    if (!value.empty() && value.front() == ',') value.remove_prefix(1);
  }
}

const std::string* Parameter(const std::map<std::string, std::string>& parameters, const char* name) {
  const auto found = parameters.find(name);
  return found != parameters.end() ? &found->second : nullptr;
}

std::optional<std::string> CheckDigest(const RtspRequest& request, const std::map<std::string, Account>& accounts,
                                       std::string_view realm, std::string_view nonce) {
  const std::string* value = request.Header("Authorization");
  if (value == nullptr) return std::nullopt;
  const auto parameters = DigestParameters(*value);
  if (!parameters) return std::nullopt;
  const std::string* user = Parameter(*parameters, "username");
  const std::string* given_realm = Parameter(*parameters, "realm");
  const std::string* given_nonce = Parameter(*parameters, "nonce");
  const std::string* uri = Parameter(*parameters, "uri");
  const std::string* response = Parameter(*parameters, "response");
  const std::string* algorithm = Parameter(*parameters, "algorithm");
  const std::string* qop = Parameter(*parameters, "qop");
  if (user == nullptr || given_realm == nullptr || given_nonce == nullptr || uri == nullptr || response == nullptr) {
    return std::nullopt;
  }
  const auto account = accounts.find(*user);
  // The uri is compared as text with the request's target, so the same address written differently
  // is refused. An absent algorithm means MD5.
  if (account == accounts.end() || *given_realm != realm || *given_nonce != nonce || *uri != request.target ||
      (algorithm != nullptr && LowerCase(*algorithm) != "md5")) {
    return std::nullopt;
  }
  // The first hash binds the password to user and realm, the second binds the answer to method and
  // target: a response computed for DESCRIBE does not fit PLAY.
  const std::string a1 = Md5Hex(*user + ":" + std::string(realm) + ":" + account->second.password);
  const std::string a2 = Md5Hex(request.method + ":" + *uri);
  std::string expected;
  // The challenge below names no qop, so the short form is the expected answer. A client that
  // sends qop anyway has to give nc and cnonce too, because both enter the hash.
  if (qop == nullptr) {
    expected = Md5Hex(a1 + ":" + std::string(nonce) + ":" + a2);
  } else {
    const std::string* count = Parameter(*parameters, "nc");
    const std::string* cnonce = Parameter(*parameters, "cnonce");
    if (*qop != "auth" || count == nullptr || cnonce == nullptr) return std::nullopt;
    expected = Md5Hex(a1 + ":" + std::string(nonce) + ":" + *count + ":" + *cnonce + ":auth:" + a2);
  }
  // The computed digits are lower case, so the response is brought to the same form first.
  if (!SameSecret(expected, LowerCase(*response))) return std::nullopt;
  return *user;
}

std::optional<std::string> CheckBasic(const RtspRequest& request, const std::map<std::string, Account>& accounts) {
  const std::string* value = request.Header("Authorization");
  if (value == nullptr) return std::nullopt;
  const auto credentials = ParseBasicAuthorization(*value);
  if (!credentials) return std::nullopt;
  const auto account = accounts.find(credentials->user);
  if (account == accounts.end() || !SameSecret(account->second.password, credentials->password)) return std::nullopt;
  return credentials->user;
}

}  // namespace

RtspAuthMode RtspAuthModeOf(const ParameterSet& parameters) {
  const std::string* value = parameters.Value("network_rtsp_authmode");
  // network_rtsp_authmode decides alone when it is stored. Without it, security.enablertspauth
  // selects Basic when it is "1" or absent, and no check for other text.
  if (value == nullptr) {
    const std::string* enabled = parameters.Value("security.enablertspauth");
    return enabled == nullptr || *enabled == "1" ? RtspAuthMode::kBasic : RtspAuthMode::kNone;
  }
  if (*value == "disable") return RtspAuthMode::kNone;
  // Text other than "disable" and "digest" means Basic, so an unknown mode leaves the check on.
  return *value == "digest" ? RtspAuthMode::kDigest : RtspAuthMode::kBasic;
}

RtspAuthorization AuthorizeRtspRequest(const RtspRequest& request, const std::map<std::string, Account>& accounts,
                                       RtspAuthMode mode, std::string_view realm, std::string_view nonce) {
  RtspAuthorization authorization;
  // In this mode the request is granted with no user recorded, even when it carries credentials.
  if (mode == RtspAuthMode::kNone) {
    authorization.granted = true;
    return authorization;
  }
  const auto user =
      mode == RtspAuthMode::kDigest ? CheckDigest(request, accounts, realm, nonce) : CheckBasic(request, accounts);
  if (user) {
    authorization.granted = true;
    authorization.user = *user;
  } else if (mode == RtspAuthMode::kDigest) {
    authorization.challenge = "Digest realm=\"" + std::string(realm) + "\", nonce=\"" + std::string(nonce) + "\"";
  } else {
    authorization.challenge = "Basic realm=\"" + std::string(realm) + "\"";
  }
  return authorization;
}

// Sixteen bytes become 32 hexadecimal digits, which need no escaping between the quotes of the
// challenge.
std::string NewNonce() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    // The nonce only has to differ between connections of one test run.
    static std::atomic<std::uint64_t> counter{0};
    const std::uint64_t value = ++counter;
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
  }
  return Hex(bytes.data(), bytes.size());
}

std::string Md5Hex(std::string_view text) {
  // The buffer fits any OpenSSL digest. MD5 fills 16 bytes of it, and length limits the result to
  // their 32 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return Hex(digest, length);
}

}  // namespace corvane::camera_sim
