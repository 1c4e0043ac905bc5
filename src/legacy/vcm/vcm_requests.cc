#include "legacy/vcm/vcm_requests.h"

namespace corvane::legacy {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kUserAgent = "User-Agent: VVTK (ver=40)\r\n";

// The Authorization line, if any, and the empty line that ends a request.
std::string Ending(std::string_view authorization) {
  std::string ending;
  if (!authorization.empty()) {
    ending += "Authorization: ";
    ending += authorization;
    ending += kCrLf;
  }
  ending += kCrLf;
  return ending;
}

std::string Cookie() { return "x-sessioncookie: " + std::string(kVcmTunnelCookie) + "\r\n"; }

}  // namespace

VcmRequestTexts BuildVcmRequests(std::string_view authorization, std::string_view host) {
  VcmRequestTexts texts;
  texts.upward = "POST /cgi-bin/control.cgi HTTP/1.0\r\n" + std::string(kUserAgent) + Cookie() +
                 "Content-Type: application/x-vvtk-tunnelled\r\n"
                 "Cache-Control: no-cache\r\n"
                 "Content-Length: 32767\r\n"
                 "Expires: Sun, 9 Jan 1972 00:00:00 GMT\r\n" +
                 Ending(authorization);
  texts.downward = "GET /cgi-bin/control.cgi HTTP/1.0\r\n" + std::string(kUserAgent) + Cookie() +
                   "Accept: application/x-vvtk-tunnelled\r\n"
                   "Pragma: no-cache\r\n"
                   "Cache-Control: no-cache\r\n" +
                   Ending(authorization);
  texts.mediaPrefix = "GET /cgi-bin/downstream.cgi?SID=";
  texts.mediaSuffix = " HTTP/1.0\r\n" + std::string(kUserAgent) + "Accept: */*\r\nHost: " + std::string(host) + "\r\n" +
                      Ending(authorization);
  texts.setup =
      "SETUP VCM/1.0 \r\nCSeq: 1\r\nChDir: downstream\r\nTransport: HTTP\r\n"
      "ChNo: vonly\r\n"
      "Accept: video/jpeg,video/mp4v,\r\n"
      "\r\n";
  texts.startPrefix = "START_STREAM VCM/1.0 \r\nSession: ";
  texts.startSuffix = "\r\nCSeq: 3\r\nChDir: downstream\r\n\r\n";
  texts.keepAlive = "KEEP_ALIVE VCM/1.0 \r\n\r\n";
  return texts;
}

}  // namespace corvane::legacy
