#include "network/tunnel/tunnel_requests.h"

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include "framework/util/base64.h"

namespace transport::tunnel {
namespace {

constexpr std::size_t kCookieLength = 22;  // 24 Base64 characters without their "==" padding
constexpr const char* kPostUserAgent = "Dovra/24.03.04 (Corvane)";
constexpr const char* kNeverExpires = "Expires: Sun, 9 Jan 1972 00:00:00 GMT";

}  // namespace

const char* const kDefaultGetUserAgent = "e (Corvane)";
const char* const kSecureUserAgent = "Dovra Technologies";

std::vector<std::string> GetRequestHeaders(bool http_1_0, const std::string& user_agent, const std::string& cookie) {
  std::vector<std::string> headers;
  if (http_1_0) headers.emplace_back("Host:");
  headers.emplace_back("Connection: keep-alive");
  headers.push_back("User-Agent: " + user_agent);
  headers.emplace_back("CSeq: 1");
  headers.push_back("x-sessioncookie: " + cookie);
  headers.emplace_back("Accept: application/x-rtsp-tunnelled");
  headers.emplace_back("Pragma: no-cache");
  headers.emplace_back("Cache-Control: no-cache");
  return headers;
}

std::vector<std::string> PostRequestHeaders(const std::string& host, const std::string& cookie) {
  return {
      "Transfer-Encoding:",
      "Host: " + host,
      "Content-Length: 32767",
      kNeverExpires,
      "Pragma: no-cache",
      "Cache-Control: no-cache",
      "Accept:",
      "CSeq: 1",
      "Expect:",
      std::string("User-Agent: ") + kPostUserAgent,
      "x-sessioncookie: " + cookie,
      "Content-Type: application/x-rtsp-tunnelled",
      // Twice, as cameras have always received them.
      "Pragma: no-cache",
      "Cache-Control: no-cache",
      kNeverExpires,
  };
}

std::string NewSessionCookie() {
  const boost::uuids::uuid uuid = boost::uuids::random_generator()();
  return Base64EncodeBytes(uuid.data, uuid.size()).substr(0, kCookieLength);
}

}  // namespace transport::tunnel
