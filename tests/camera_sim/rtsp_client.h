// A small RTSP client of the simulated camera's tests, over a blocking loopback socket with its own reading
// of replies, interleaved frames and RTP packets: what it checks must not come from the camera's code.
// Every wait is bounded.
#ifndef CORVANE_TESTS_CAMERA_SIM_RTSP_CLIENT_H_
#define CORVANE_TESTS_CAMERA_SIM_RTSP_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::camera_sim::test {

struct RtspReply {
  int status = 0;                              // 0: no reply came
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string Header(const std::string& lower_case_name) const {
    const auto found = headers.find(lower_case_name);
    return found != headers.end() ? found->second : std::string();
  }
};

struct RtpPacket {
  std::uint8_t channel = 0;  // interleaved channel; 0 over UDP
  bool marker = false;
  std::uint8_t payload_type = 0;
  std::uint16_t sequence = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t ssrc = 0;
  std::string extension;  // the whole header extension, from its profile word on; empty without X
  std::string payload;
};

// An RTP packet (RFC 3550 section 5.1); none when the bytes are none.
std::optional<RtpPacket> ParseRtp(std::string_view bytes);

// The NAL units that H.264 packets carry (single units and FU-A), in order.
class H264Units {
 public:
  void Add(const RtpPacket& packet);
  const std::vector<std::string>& units() const { return units_; }

 private:
  std::vector<std::string> units_;
  std::string fragment_;
};

// The NAL units of an Annex-B stream, without start codes.
std::vector<std::string> AnnexBUnits(std::string_view stream);

std::string ReadWholeFile(const std::string& path);

// The session ID of a Session header value (without ";timeout=...").
std::string SessionId(const std::string& header);

enum class ConnectionEnd { kOpen, kClosed, kReset };

class RtspClient {
 public:
  explicit RtspClient(std::uint16_t port);
  ~RtspClient();
  RtspClient(const RtspClient&) = delete;
  RtspClient& operator=(const RtspClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  std::string Url(std::string_view path) const;

  // Sends METHOD URL RTSP/1.0 with the next CSeq and these header lines ("Name: value"), and waits for the
  // reply; interleaved frames that come first are kept for NextPacket.
  RtspReply Request(const std::string& method, const std::string& url, const std::vector<std::string>& headers = {},
                    const std::string& body = "", std::chrono::milliseconds limit = std::chrono::seconds(5));
  void SendRaw(std::string_view bytes);

  // The next interleaved RTP packet; none when none came within `limit` or the connection ended.
  std::optional<RtpPacket> NextPacket(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Reads and drops what comes until the connection ends or `limit` passes.
  ConnectionEnd WaitForEnd(std::chrono::milliseconds limit);
  // Whether nothing at all arrives within `limit`, the connection staying open.
  bool SilentFor(std::chrono::milliseconds limit);

 private:
  enum class Fill { kData, kTimeout, kClosed, kReset };
  Fill Receive(std::chrono::steady_clock::time_point deadline);
  bool TakeFrame();  // moves one whole interleaved frame from buffer_ into packets_
  std::optional<RtspReply> TakeReply();

  int fd_ = -1;
  std::uint16_t port_ = 0;
  int cseq_ = 0;
  std::string buffer_;
  std::deque<RtpPacket> packets_;
};

// The "Authorization: Basic ..." header line.
std::string BasicAuthorizationLine(std::string_view user, std::string_view password);

}  // namespace corvane::camera_sim::test

#endif  // CORVANE_TESTS_CAMERA_SIM_RTSP_CLIENT_H_
