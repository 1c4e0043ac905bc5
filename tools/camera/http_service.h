// The simulated camera's HTTP service: reads one request per connection, applies the first matching fault,
// runs the CGI scripts (cgi.h), logs the request and answers.
//
// Connections that have sent no complete request within kIdleLimit are closed; a stalled one is kept until
// its peer closes it or the service stops.
#ifndef CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_
#define CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_

#include <chrono>
#include <optional>
#include <string>

#include "camera/camera_state.h"
#include "camera/http_request.h"
#include "camera/tcp_service.h"

namespace corvane::camera_sim {

class HttpService : public TcpService {
 public:
  static constexpr std::chrono::seconds kIdleLimit{60};

  // `state` outlives the service.
  explicit HttpService(CameraState& state) : state_(state) {}
  ~HttpService() override { Stop(); }

 protected:
  void OnOpen(Connection& connection) override;
  void OnInput(Connection& connection) override;
  void OnWake(Connection& connection) override;

 private:
  void Answer(Connection& connection, const HttpRequest& request);
  // Sends, holds back, cuts or withholds the answer as the fault (if any) says.
  void Deliver(Connection& connection, const std::optional<Fault>& fault, std::string answer);

  CameraState& state_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_
