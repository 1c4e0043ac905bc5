// How the simulated camera's RTSP service checks a request's Authorization against its accounts: Basic
// (RFC 7617) or Digest with MD5 (RFC 2617; a response with qop=auth is taken too), as the model's
// network_rtsp_authmode says: "disable" asks for nothing, "digest" for Digest, anything else for Basic.
// Without that parameter the older dotted security.enablertspauth decides: "1" Basic, anything else
// nothing; without either, Basic. Only the scheme asked for is taken. Every role may stream. The service asks for
// no authorization of OPTIONS and the keep-alives (rtsp_service.h).
//
// A Digest nonce belongs to one connection: the service makes one when the connection opens.
#ifndef CORVANE_TOOLS_CAMERA_RTSP_AUTHORIZATION_H_
#define CORVANE_TOOLS_CAMERA_RTSP_AUTHORIZATION_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "camera/camera_state.h"
#include "camera/rtsp_message.h"

namespace corvane::camera_sim {

enum class RtspAuthMode { kNone, kBasic, kDigest };

// The mode that the parameters ask for.
RtspAuthMode RtspAuthModeOf(const ParameterSet& parameters);

struct RtspAuthorization {
  bool granted = false;
  std::string user;       // granted: the account's name; empty when the mode asks for nothing
  std::string challenge;  // refused: the WWW-Authenticate value to answer with
};

RtspAuthorization AuthorizeRtspRequest(const RtspRequest& request, const std::map<std::string, Account>& accounts,
                                       RtspAuthMode mode, std::string_view realm, std::string_view nonce);

// 32 hex digits from the system's random source.
std::string NewNonce();

// The lower-case hex MD5 of the text, for Digest.
std::string Md5Hex(std::string_view text);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTSP_AUTHORIZATION_H_
