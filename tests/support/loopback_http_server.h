// A small HTTP server on 127.0.0.1 for tests that need a real peer.
//
// It runs on a thread of its own: it accepts connections, reads each request head (up to the blank line) and
// answers it with one fixed response, or with what a test's function makes of the head, optionally after a
// delay, then closes the connection. A server told not to answer keeps its connections open and silent until
// it stops. It is a peer of the code under test, so it keeps real time even while a test holds the plug-in's
// clock still.
#ifndef CORVANE_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_
#define CORVANE_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvane::test {

class LoopbackHttpServer {
 public:
  struct Options {
    std::string response = OkResponse("ok");
    // Between a request head's arrival and the answer.
    std::chrono::milliseconds delay{0};
    bool answer = true;
    // When set, the response to each head instead of `response`, called on the server's thread; none keeps
    // that connection open and silent.
    std::function<std::optional<std::string>(std::string_view head)> respond;
  };

  // "HTTP/1.1 200 OK" with the body, its length and "Connection: close".
  static std::string OkResponse(std::string_view body);

  LoopbackHttpServer();
  explicit LoopbackHttpServer(Options options);
  // Closes every connection and stops the thread.
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the path.
  std::string Url(std::string_view path = "/") const;
  // Request heads received so far, and a copy of each.
  int requests() const;
  std::vector<std::string> request_heads() const;

 private:
  struct Client;
  void Serve();

  const Options options_;
  int listener_ = -1;
  int wake_ = -1;  // an eventfd that ends Serve
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_LOOPBACK_HTTP_SERVER_H_
