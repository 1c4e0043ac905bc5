#include "network/tunnel/response_status.h"

namespace ipcam {

ResponseStatus ParseResponseStatus(std::string_view line) {
  ResponseStatus status;
  const std::size_t end = line.find("\r\n");
  if (end == std::string_view::npos) return status;
  line = line.substr(0, end);
  const std::size_t first_blank = line.find(' ');
  if (first_blank == std::string_view::npos) return status;
  const std::size_t second_blank = line.find(' ', first_blank + 1);
  if (second_blank == std::string_view::npos) return status;

  const std::string_view word = line.substr(0, first_blank);
  const std::size_t slash = word.find('/');
  const std::string_view protocol = slash == std::string_view::npos ? "HTTP" : word.substr(0, slash);
  const std::string_view version = slash == std::string_view::npos ? "1.0" : word.substr(slash + 1);
  if (protocol == "RTSP") status.protocol = ResponseStatus::kRtsp;
  if (version == "1.1") status.version = ResponseStatus::k11;

  std::uint16_t code = 0;  // kept to 16 bits as it is read
  for (char c : line.substr(first_blank + 1, second_blank - first_blank - 1)) {
    if (c < '0' || c > '9') break;
    code = static_cast<std::uint16_t>(code * 10 + (c - '0'));
  }
  status.code = code;
  status.reason = line.substr(second_blank + 1);
  return status;
}

}  // namespace ipcam
