/*
 * Serves the two connections of a tunnel and ties them together through down_. Serve reads a
 * request head and picks the side: the GET side publishes its connection in down_ and then blocks
 * until that connection ends, while the POST side turns Base64 into RTSP requests and frames and
 * sends each reply through SendDown. A reply finds its way only while a GET is open, so the GET
 * has to be answered before the POST carries requests. mutex_ guards down_, the reply function and
 * the records, which the test reads as copies while connections are still being served.
 */
#include "network/tunnel/fake_tunnel_camera.h"

#include <thread>

#include "framework/util/base64.h"

namespace corvane::test {
namespace {

constexpr const char* kTunnelAnswer =
    "HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\nCache-Control: no-cache\r\n\r\n";

// The CR LF in the search ties the name to the start of a line, so "CSeq" does not match inside
// "X-CSeq", and the first line of a message is never taken for a header. Case and the single blank
// after the colon must match exactly. A missing header gives an empty string.
std::string HeaderValue(const std::string& message, const std::string& name) {
  const std::size_t at = message.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  // The 4 is the CR LF before the name plus the ": " after it: for "CSeq" the value starts 8
  // characters after the match.
  const std::size_t start = at + name.size() + 4;
  return message.substr(start, message.find("\r\n", start) - start);
}

}  // namespace

FakeTunnelCamera::FakeTunnelCamera(Options options)
    : options_(std::move(options)), reply_([](const std::string& request) { return OkReply(request); }) {
  // The peer is made in the body, after every other member, because its handler may run as soon as
  // it exists.
  const LoopbackPeer::Handler serve = [this](PeerConnection& connection) { Serve(connection); };
  peer_ = options_.tls ? std::make_unique<LoopbackPeer>(serve, *options_.tls) : std::make_unique<LoopbackPeer>(serve);
}

// The peer goes first, while the mutex and records that its handlers use still exist.
FakeTunnelCamera::~FakeTunnelCamera() { peer_.reset(); }

std::string FakeTunnelCamera::OkReply(const std::string& request, const std::string& headers, const std::string& body) {
  // A request without a CSeq is still answered, with an empty CSeq value.
  std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + HeaderValue(request, "CSeq") + "\r\n" + headers;
  if (!body.empty()) reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return reply + "\r\n" + body;
}

void FakeTunnelCamera::set_reply(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_ = std::move(reply);
}

void FakeTunnelCamera::Serve(PeerConnection& connection) {
  std::string head;
  if (!connection.ReadHead(head)) return;
  if (head.starts_with("GET "))
    ServeGet(connection, head);
  else if (head.starts_with("POST "))
    ServePost(connection, head);
}

void FakeTunnelCamera::ServeGet(PeerConnection& connection, const std::string& head) {
  std::string answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    get_heads_.push_back(head);
    const std::size_t index = get_count_++;
    // An empty entry in the list counts as no answer, so that GET becomes the down stream too.
    if (index < options_.get_answers.size()) answer = options_.get_answers[index];
  }
  if (!answer.empty()) {
    // The GET ignores Content-Length, so only the end of the connection ends such an answer.
    connection.Write(answer);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Writing the head and publishing the connection under one lock keeps a reply from overtaking
    // the head, and means that streaming() turns true only after the head was written.
    if (!connection.Write(kTunnelAnswer)) return;
    down_ = &connection;
  }
  std::string ignored;
  while (connection.ReadSome(ignored)) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A later GET may have taken over down_ by now. Only the own connection is cleared, which must
  // happen before it goes away.
  if (down_ == &connection) down_ = nullptr;
}

void FakeTunnelCamera::ServePost(PeerConnection& connection, const std::string& head) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    post_heads_.push_back(head);
  }
  if (!options_.post_answer.empty()) connection.Write(options_.post_answer);
  std::string text, up, bytes;
  while (connection.ReadSome(bytes)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      post_body_ += bytes;
    }
    text += bytes;
    // Base64 in quanta of four characters; a quantum may end in padding, and the next one follows it.
    const std::size_t whole = text.size() / 4 * 4;
    for (std::size_t at = 0; at < whole; at += 4) up += Base64DecodeBytes(text.data() + at, 4);
    text.erase(0, whole);
    Decoded(up);
  }
}

// Takes every complete item off the front of up and leaves an unfinished one there, so the caller
// must pass the same string again with more bytes appended.
void FakeTunnelCamera::Decoded(std::string& up) {
  for (;;) {
    if (up.empty()) return;
    if (up[0] == '$') {
      if (up.size() < 4) return;
      // The length is big-endian: bytes 1 and 2 give 258, so the frame takes 262 bytes with its
      // header. The casts keep bytes from 0x80 up from turning negative.
      const std::size_t length = static_cast<unsigned char>(up[2]) << 8 | static_cast<unsigned char>(up[3]);
      if (up.size() < 4 + length) return;
      std::lock_guard<std::mutex> lock(mutex_);
      frames_.push_back(up.substr(0, 4 + length));
      up.erase(0, 4 + length);
      continue;
    }
    const std::size_t end = up.find("\r\n\r\n");
    if (end == std::string::npos) return;
    // The head is cut after its last CR LF, so the final header's value still has an end and the
    // body is not searched.
    const std::string length_text = HeaderValue(up.substr(0, end + 2), "Content-Length");
    const std::size_t length = end + 4 + (length_text.empty() ? 0 : std::stoul(length_text));
    if (up.size() < length) return;
    const std::string request = up.substr(0, length);
    up.erase(0, length);
    // The function is copied and then called without the lock, so it may itself call SendDown or
    // the getters, which take the same non-recursive mutex.
    Reply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
      reply = reply_;
    }
    const std::string answer = reply(request);
    // A reply function leaves a request unanswered by returning an empty string.
    if (!answer.empty()) SendDown(answer);
  }
}

bool FakeTunnelCamera::SendDown(const std::string& bytes) {
  // Holding the lock through the write keeps messages from two threads from mixing and keeps the
  // GET side from withdrawing the connection meanwhile.
  std::lock_guard<std::mutex> lock(mutex_);
  return down_ != nullptr && down_->Write(bytes);
}

void FakeTunnelCamera::CloseDown() {
  std::lock_guard<std::mutex> lock(mutex_);
  // down_ stays set here; ServeGet clears it once its read loop ends.
  if (down_ != nullptr) down_->Close();
}

std::vector<std::string> FakeTunnelCamera::get_heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return get_heads_;
}

std::vector<std::string> FakeTunnelCamera::post_heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return post_heads_;
}

std::string FakeTunnelCamera::post_body() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return post_body_;
}

std::vector<std::string> FakeTunnelCamera::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<std::string> FakeTunnelCamera::frames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return frames_;
}

bool FakeTunnelCamera::streaming() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return down_ != nullptr;
}

}  // namespace corvane::test
