#include "platform/media/rtsp/server_request.h"

#include "platform/media/rtsp/text.h"

namespace media {

std::optional<std::string> AnswerServerRequest(const RtspMessage& request) {
  const std::optional<std::uint32_t> cseq = request.cseq();
  if (request.is_response() || !cseq) return std::nullopt;
  const bool liveness_check =
      request.method == "OPTIONS" || (request.method == "GET_PARAMETER" && request.body.empty());
  std::string answer = liveness_check ? "RTSP/1.0 200 OK\r\n" : "RTSP/1.0 501 Not Implemented\r\n";
  answer += "CSeq: " + std::to_string(*cseq) + "\r\n";
  // The session id is echoed only when it is fit for a header line of ours.
  const std::string* session = request.headers.Find("Session");
  if (session != nullptr && !session->empty() && !HoldsControl(*session)) answer += "Session: " + *session + "\r\n";
  return answer + "\r\n";
}

}  // namespace media
