/*
 * Builds the bytes of an RTSP answer and reads and writes the '$' frames that share its
 * connection. InterleavedFrameSize and AppendInterleaved are the two directions of one layout, so
 * a change to the header must be made in both.
 */
#include "camera/rtsp_message.h"

namespace corvane::camera_sim {
namespace {

constexpr std::size_t kInterleavedHeader = 4;

}  // namespace

const char* RtspReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Parameter Not Understood";
    case 454: return "Session Not Found";
    case 455: return "Method Not Valid in This State";
    case 459: return "Aggregate Operation Not Allowed";
    case 461: return "Unsupported Transport";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "RTSP Version Not Supported";
    default: break;
  }
  // A status without its own case takes the phrase of its class: 299 gives "OK", 499 "Client
  // Error", and whatever is left, 302 included, "Server Error".
  if (status >= 200 && status < 300) return "OK";
  if (status >= 400 && status < 500) return "Client Error";
  return "Server Error";
}

std::string RtspAnswer::Serialize(const std::string* cseq) const {
  std::string bytes = "RTSP/1.0 " + std::to_string(status) + " " + RtspReasonPhrase(status) + "\r\n";
  if (cseq != nullptr) bytes += "CSeq: " + *cseq + "\r\n";
  for (const auto& [name, value] : headers) bytes.append(name).append(": ").append(value).append("\r\n");
  if (!body.empty()) {
    bytes += "Content-Type: " + content_type + "\r\n";
    bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  bytes += "\r\n";
  bytes += body;
  return bytes;
}

std::size_t InterleavedFrameSize(std::string_view received) {
  if (received.size() < kInterleavedHeader) return 0;
  const std::size_t length =
      static_cast<std::size_t>(static_cast<unsigned char>(received[2])) << 8 | static_cast<unsigned char>(received[3]);
  // The length excludes the four header bytes: length bytes 01 2C mean 300, so the frame takes
  // 304. A frame with an empty packet still gives 4, which keeps 0 free to mean "wait for more".
  return received.size() >= kInterleavedHeader + length ? kInterleavedHeader + length : 0;
}

void AppendInterleaved(std::string& output, std::uint8_t channel, std::string_view packet) {
  output += '$';
  output += static_cast<char>(channel);
  // Two bytes hold the length; a packet of 65536 bytes would announce 0 and put the reader out of
  // step.
  output += static_cast<char>(packet.size() >> 8 & 0xff);
  output += static_cast<char>(packet.size() & 0xff);
  output += packet;
}

}  // namespace corvane::camera_sim
