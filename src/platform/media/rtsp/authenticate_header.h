// WWW-Authenticate challenges of a 401 reply (RFC 7235 section 4.1, RFC 7616 section 3.3, RFC 7617).
//
//   WWW-Authenticate: Digest realm="cam", nonce="a1b2", qop="auth", Basic realm="cam"
//   WWW-Authenticate: Basic realm="cam"
//
// A reply may hold several challenges, in one header separated by commas or in several headers. A
// challenge is a scheme name and auth-params (name=token or name="quoted string"); a name that is not
// followed by "=" starts the next challenge. Cameras that leave out the commas between parameters are read
// the same. Schemes that carry a token68 instead of parameters (RFC 7235 section 2.1) are not ours to answer.
#ifndef CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATE_HEADER_H_
#define CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATE_HEADER_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/header_block.h"
#include "platform/media/rtsp/text.h"

namespace media {

struct Challenge {
  std::string scheme;                                         // as sent; compare with EqualsIgnoreCase
  std::map<std::string, std::string, IgnoreCaseLess> params;  // quotes and escapes removed

  // The parameter's value, or empty when it is absent.
  std::string_view Param(std::string_view name) const;
  bool Has(std::string_view name) const { return params.find(name) != params.end(); }
};

// The most challenges taken from one reply, and parameters from one challenge; the rest is ignored.
inline constexpr std::size_t kMaxChallenges = 16;
inline constexpr std::size_t kMaxChallengeParams = 32;

std::vector<Challenge> ParseChallenges(std::string_view value);
// The challenges of every WWW-Authenticate header of a reply, in order.
std::vector<Challenge> ParseChallenges(const HeaderList& headers);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTSP_AUTHENTICATE_HEADER_H_
