// A plain HTTP client of the simulated camera's tests, over a blocking loopback socket, with its own small
// reading of the answers: what it checks must not come from the camera's code.
#ifndef CORVANE_TESTS_CAMERA_SIM_CAMERA_CLIENT_H_
#define CORVANE_TESTS_CAMERA_SIM_CAMERA_CLIENT_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::camera_sim::test {

struct Reply {
  std::string bytes;   // everything received until the camera closed the connection
  bool reset = false;  // the connection ended with a reset
  int status = 0;      // from the status line; 0 without one
  std::map<std::string, std::string> headers;
  std::string body;

  // The header's value; empty without it.
  std::string Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found != headers.end() ? found->second : std::string();
  }
};

// Reads the status line, headers and body of received bytes (the body is what follows the head).
Reply ParseReply(std::string bytes);

// An open connection: Send, then Receive reads until the camera closes (a test guard of 10 s aside).
class Connection {
 public:
  explicit Connection(std::uint16_t port);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(std::string_view bytes);
  Reply Receive();
  // Without waiting: whether the connection is still open with nothing received (no byte, no end).
  bool OpenAndSilent() const;

 private:
  int fd_ = -1;
};

// One request, one reply.
Reply Exchange(std::uint16_t port, std::string_view request);

std::string Base64(std::string_view text);

// "GET <target> HTTP/1.0" with Basic authorization for user and password (none when user is empty).
std::string GetRequest(std::string_view target, std::string_view user = "root", std::string_view password = "");

// GET with root and an empty password (the models' default account), the reply.
Reply Get(std::uint16_t port, std::string_view target);

// The name='value' lines of a getparam or setparam answer, in order.
std::vector<std::pair<std::string, std::string>> ParameterLines(const std::string& body);

}  // namespace corvane::camera_sim::test

#endif  // CORVANE_TESTS_CAMERA_SIM_CAMERA_CLIENT_H_
