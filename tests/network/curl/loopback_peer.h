// A scripted peer on 127.0.0.1 for the curl channel and tunnel tests: every connection it accepts is handed
// to the test's handler on a thread of its own, over plain TCP or TLS.
//
// The handler talks to the code under test through PeerConnection: blocking reads of a request head or of
// bytes, and writes. The peer keeps real time (it is the other side of the code under test). Its destructor
// stops accepting, ends every connection (a handler blocked in a read sees the end) and joins the threads.
#ifndef CORVANE_TESTS_NETWORK_CURL_LOOPBACK_PEER_H_
#define CORVANE_TESTS_NETWORK_CURL_LOOPBACK_PEER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace corvane::test {

class PeerConnection {
 public:
  PeerConnection(int fd, SSL* tls) : fd_(fd), tls_(tls) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Up to and including the blank line that ends a head; false when the connection ends first.
  bool ReadHead(std::string& head);
  // Exactly n bytes; false when the connection ends first.
  bool ReadExactly(std::size_t n, std::string& bytes);
  // Whatever arrives next (at least one byte); false at the end of the connection.
  bool ReadSome(std::string& bytes);
  bool Write(std::string_view bytes);
  // Ends the connection at once, with a reset instead of an orderly close when abortive.
  void Close(bool abortive = false);

  int fd() const { return fd_; }

 private:
  friend class LoopbackPeer;
  bool Fill();
  bool WaitReadable();

  int fd_;
  SSL* tls_;
  std::mutex tls_mutex_;
  std::string pending_;
  std::atomic<bool> closed_{false};
};

class LoopbackPeer {
 public:
  using Handler = std::function<void(PeerConnection& connection)>;
  struct Tls {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM
  };

  explicit LoopbackPeer(Handler handler);
  LoopbackPeer(Handler handler, const Tls& tls);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS) followed by the path.
  std::string Url(std::string_view path = "/") const;
  // Connections accepted (for TLS: handshakes completed).
  int connections() const { return connections_.load(); }

 private:
  // Listens; the public constructors then start accepting.
  LoopbackPeer(Handler handler, std::nullptr_t);
  void Accept();
  void Serve(const std::shared_ptr<PeerConnection>& connection);

  Handler handler_;
  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int wake_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<std::shared_ptr<PeerConnection>> open_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

// A loopback port on which nothing listens: bound, so that nothing else takes it, but refusing connections.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_CURL_LOOPBACK_PEER_H_
