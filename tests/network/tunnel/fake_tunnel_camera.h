// A camera of the test's own that speaks RTSP over HTTP on 127.0.0.1 (plain or TLS): the GET it is sent gets
// an answer head and then stays open as the down stream, on which the camera sends RTSP replies and
// "$"-framed packets; the POST's body is Base64, which the camera decodes into RTSP requests (each answered
// down the GET through the test's reply function) and interleaved frames.
//
// GET answers come from a list (a 401, a redirect, ...); once it runs out, a GET is answered 200 and becomes
// the down stream. The GET and the POST must carry the same x-sessioncookie. Everything the camera saw is kept
// for the test to read; the camera's threads keep real time.
#ifndef CORVANE_TESTS_NETWORK_TUNNEL_FAKE_TUNNEL_CAMERA_H_
#define CORVANE_TESTS_NETWORK_TUNNEL_FAKE_TUNNEL_CAMERA_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "network/curl/loopback_peer.h"

namespace corvane::test {

class FakeTunnelCamera {
 public:
  struct Options {
    // Answers for the first GETs, in order; each ends its connection, as the tunnel's GET reads a body up to
    // the end of the connection.
    std::vector<std::string> get_answers;
    // The answer to the POST; none when empty (cameras mostly never answer it).
    std::string post_answer;
    std::optional<LoopbackPeer::Tls> tls;
  };
  using Reply = std::function<std::string(const std::string& request)>;

  explicit FakeTunnelCamera(Options options);
  ~FakeTunnelCamera();

  std::uint16_t port() const { return peer_->port(); }
  const LoopbackPeer& peer() const { return *peer_; }
  // The reply to each RTSP request; by default "RTSP/1.0 200 OK" with the request's CSeq.
  void set_reply(Reply reply);

  // Sends bytes down the open GET; false when there is none.
  bool SendDown(const std::string& bytes);
  // Ends the open GET.
  void CloseDown();

  std::vector<std::string> get_heads() const;
  std::vector<std::string> post_heads() const;
  // The POST body as it came (Base64) and what it carried.
  std::string post_body() const;
  std::vector<std::string> requests() const;
  std::vector<std::string> frames() const;
  bool streaming() const;

  // "RTSP/1.0 200 OK" with the CSeq of the request and the extra header lines (each ending in CR LF) and body.
  static std::string OkReply(const std::string& request, const std::string& headers = "", const std::string& body = "");

 private:
  void Serve(PeerConnection& connection);
  void ServeGet(PeerConnection& connection, const std::string& head);
  void ServePost(PeerConnection& connection, const std::string& head);
  void Decoded(std::string& up);

  Options options_;
  mutable std::mutex mutex_;
  Reply reply_;
  PeerConnection* down_ = nullptr;
  std::size_t get_count_ = 0;
  std::vector<std::string> get_heads_;
  std::vector<std::string> post_heads_;
  std::string post_body_;
  std::vector<std::string> requests_;
  std::vector<std::string> frames_;
  std::unique_ptr<LoopbackPeer> peer_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_TUNNEL_FAKE_TUNNEL_CAMERA_H_
