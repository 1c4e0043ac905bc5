// A scripted RTSP camera on 127.0.0.1 for the session driver's tests.
//
// It answers each request by a table kept per method (status, extra headers, body), echoes CSeq, answers
// SETUP with the Transport it was asked for and a Session header, and can send interleaved RTP to the
// client at any time. It runs on the test's thread: the test's loop adds its descriptors to the select sets
// beside the driver's and lets it work after select, so that the order of events is the test's to decide.
// It serves one connection at a time; a new one replaces the old. Writes are buffered and never block.
#ifndef CORVANE_TESTS_RTSP_SESSION_SCRIPTED_RTSP_SERVER_H_
#define CORVANE_TESTS_RTSP_SESSION_SCRIPTED_RTSP_SERVER_H_

#include <sys/select.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane::test {

using Bytes = std::vector<std::uint8_t>;

class ScriptedRtspServer {
 public:
  struct Reply {
    int status = 200;
    std::string reason = "OK";
    std::string headers;  // extra header lines, each ending in "\r\n"
    std::string body;
    bool silent = false;  // the request is never answered
  };
  struct Request {
    std::string method;
    std::string uri;
    std::map<std::string, std::string> headers;  // names as sent
    std::string body;
  };

  // Listens on 127.0.0.1 on a port the system chooses. Every method is answered 200 OK until told otherwise;
  // SETUP carries "Session: <id>;timeout=60" unless its reply's headers name a Session.
  ScriptedRtspServer();
  ~ScriptedRtspServer();
  ScriptedRtspServer(const ScriptedRtspServer&) = delete;
  ScriptedRtspServer& operator=(const ScriptedRtspServer&) = delete;

  std::uint16_t port() const { return port_; }
  void SetReply(const std::string& method, Reply reply) { replies_[method] = std::move(reply); }
  // DESCRIBE answers this session description, with a Content-Base of the request's URL.
  void SetSdp(std::string sdp);

  // Adds the server's descriptors to the sets; the highest one, or -1.
  int AddToSets(fd_set* read, fd_set* write) const;
  // Accepts, reads and answers, and writes what waits, as select reported.
  void Service(const fd_set* read, const fd_set* write);

  // Queues one interleaved frame ('$', channel, length, packet) on the connection.
  void SendInterleaved(std::uint8_t channel, const Bytes& packet);
  // Queues raw bytes on the connection.
  void SendRaw(const std::string& bytes);
  // Closes the connection.
  void DropConnection();

  bool connected() const { return connection_ >= 0; }
  const std::vector<Request>& requests() const { return requests_; }
  // The methods received, in order.
  std::vector<std::string> methods() const;
  // Interleaved frames that the client sent (its RTCP), counted.
  int frames_from_client() const { return frames_from_client_; }
  // The bytes that wait to be written.
  std::size_t unsent() const { return out_.size(); }

 private:
  void Accept();
  void Read();
  void Flush();
  // Takes complete requests and client frames out of the input; false when it needs more bytes.
  bool TakeOne();
  void Answer(const Request& request);

  int listener_ = -1;
  int connection_ = -1;
  std::uint16_t port_ = 0;
  std::string in_;
  std::string out_;
  std::map<std::string, Reply> replies_;
  std::string sdp_;
  std::vector<Request> requests_;
  int frames_from_client_ = 0;
};

// An RTP packet (RFC 3550 section 5.1) with version 2; with an extension when `extension` is not empty: its
// profile word, its length in 32-bit words, then the words (the bytes are padded to a multiple of 4).
Bytes RtpPacket(std::uint8_t payload_type, std::uint16_t sequence, std::uint32_t timestamp, bool marker,
                const Bytes& payload, const Bytes& extension = {}, std::uint16_t extension_word = 0xABAC,
                std::uint32_t ssrc = 0x11223344);

}  // namespace corvane::test

#endif  // CORVANE_TESTS_RTSP_SESSION_SCRIPTED_RTSP_SERVER_H_
