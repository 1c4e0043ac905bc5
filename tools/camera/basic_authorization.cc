/*
 * Turns an Authorization value into a user and a password in two stages: the scheme is split off
 * and compared without regard to case, then the rest is decoded and cut at a colon. A failure in
 * either stage gives an empty optional without a reason.
 */
#include "camera/basic_authorization.h"

namespace corvane::camera_sim {
namespace {

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding counts in the last group only: "TQ==" has 2 and yields one byte, "TWE=" has 1 and
    // yields two. A "=" in another place reaches Sextet(), which refuses it.
    const int padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
    int values[4];
    for (int j = 0; j < 4; ++j) {
      values[j] = j >= 4 - padding ? 0 : Sextet(text[i + static_cast<std::size_t>(j)]);
      if (values[j] < 0) return std::nullopt;
    }
    // "TWFu" gives 19, 22, 5 and 46, which join to 0x4d616e, the bytes of "Man".
    const unsigned group = (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
                           (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
    decoded += static_cast<char>(group >> 16);
    if (padding < 2) decoded += static_cast<char>((group >> 8) & 0xff);
    if (padding < 1) decoded += static_cast<char>(group & 0xff);
  }
  return decoded;
}

std::optional<Credentials> ParseBasicAuthorization(std::string_view value) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  std::string scheme(value.substr(0, blank));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (scheme != "basic") return std::nullopt;
  std::string_view encoded = value.substr(blank + 1);
  while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
  const auto decoded = DecodeBase64(encoded);
  if (!decoded) return std::nullopt;
  // Cut at the first colon, so a password may hold colons: "root:a:b" gives the password "a:b".
  const std::size_t colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Credentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace corvane::camera_sim
