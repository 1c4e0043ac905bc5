// Basic authorization as the simulated camera checks it: "Basic " and the Base64 of "user:password".
#ifndef CORVANE_TOOLS_CAMERA_BASIC_AUTHORIZATION_H_
#define CORVANE_TOOLS_CAMERA_BASIC_AUTHORIZATION_H_

#include <optional>
#include <string>
#include <string_view>

namespace corvane::camera_sim {

struct Credentials {
  std::string user;
  std::string password;
};

// Strict Base64 (the standard alphabet, padded to a multiple of four); none for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);

// The credentials of an Authorization value; none when it is empty, of another scheme, badly encoded or
// without the ":" between user and password.
std::optional<Credentials> ParseBasicAuthorization(std::string_view value);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_BASIC_AUTHORIZATION_H_
