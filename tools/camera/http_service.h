// The simulated camera's HTTP service: reads one request per connection, applies the first matching fault,
// runs the CGI scripts (cgi.h), logs the request and answers. A model of the older firmware also streams
// here (http_streams.h): such a request is read up to its head, and its connection is the stream's until
// one side ends it.
//
// Connections that have sent no complete request within kIdleLimit are closed; a stalled one is kept until
// its peer closes it or the service stops.
#ifndef CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_
#define CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "camera/camera_state.h"
#include "camera/http_request.h"
#include "camera/http_streams.h"
#include "camera/media_clips.h"
#include "camera/tcp_service.h"

namespace corvane::camera_sim {

class HttpService : public TcpService {
 public:
  static constexpr std::chrono::seconds kIdleLimit{60};

  // `state` outlives the service; its model is set. The clips are for the older firmware's streams.
  explicit HttpService(CameraState& state, MediaClips clips = {},
                       std::optional<std::uint16_t> first_sequence = std::nullopt)
      : state_(state), streams_(state, std::move(clips), first_sequence) {}
  ~HttpService() override { Stop(); }

  // Stream faults, from any thread; each has taken effect when the call returns. A stall keeps every
  // stream's connection and sends nothing on it, not even the answer to a new stream's request; pictures
  // then resume at a key picture. Close ends every stream's connection. Garbage queues the bytes on every
  // stream's connection behind what it has queued: between two frames, or two parts.
  void SetStreamsStalled(bool stalled);
  void CloseStreams();
  void SendGarbageOnStreams(std::string bytes);

 protected:
  void OnOpen(Connection& connection) override;
  void OnInput(Connection& connection) override;
  void OnWake(Connection& connection) override;

 private:
  void Answer(Connection& connection, const HttpRequest& request);
  // Sends, holds back, cuts or withholds the answer as the fault (if any) says.
  void Deliver(Connection& connection, const std::optional<Fault>& fault, std::string answer);
  // A stream's request, its head read: authorised, faulted, logged and handed to the stream.
  void OpenStream(Connection& connection, const HttpRequest& head);
  void StartStream(Connection& connection, const HttpRequest& head, ReceivedRequest entry,
                   std::optional<std::size_t> cut_after);
  void Log(ReceivedRequest entry);

  CameraState& state_;
  HttpStreams streams_;
};

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_HTTP_SERVICE_H_
