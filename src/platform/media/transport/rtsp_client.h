// The RTSP client of one session (RFC 2326), over a transport of its own choosing.
//
// The client numbers its requests (CSeq), sends them through its transport as soon as the transport is
// connected and holds them pending until then, matches each reply to its request by CSeq, answers the
// camera's authentication challenges (Basic or Digest, resending the request once per new challenge), keeps
// the session id and time-out (60 s when the camera names none), and answers requests from the camera.
// A reply handler receives (client, result, text): result 0 and the reply body (the SDP for DESCRIBE, the
// whole reply, start line and headers, otherwise) on success; else the RTSP status code with "code reason",
// or a negative code with the reason: -1 when the request could not be sent, -2 when its reply could not be
// read, -3 when no reply came within 30 s. The text is a new[] array that the handler frees, or null.
// Handlers run from the scheduler or from incomingDataHandler, never from inside a send* call.
//
// Requests go to the control URLs of the session description resolved against the DESCRIBE reply's
// Content-Base, else its Content-Location, else the stream URL. Credentials come from the last
// Authenticator given to a send* call, else from the stream URI. Unicast, receive-only: SETUP's
// stream_outgoing, force_multicast and final_setup, and PLAY's final_play, change nothing.
//
// A handler may close the client (Medium::close) from inside its callback. Single-threaded.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/env/medium.h"

class Authenticator;
class MediaSession;
class MediaSubsession;

namespace transport {

class BaseTransport;

class TransportRTSPClient : public Medium {
 public:
  using responseHandler = void(TransportRTSPClient* client, int result_code, char* result_string);

  static TransportRTSPClient* createNew(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport, int verbosity,
                                        const char* application_name);

  void setUserAgentString(const char* user_agent);

  // Each returns the request's CSeq, or 0 when it could not be made (its handler then hears -1). A null
  // handler ignores the reply.
  unsigned sendOptionsCommand(responseHandler* handler, Authenticator* authenticator = nullptr);
  unsigned sendDescribeCommand(responseHandler* handler, Authenticator* authenticator = nullptr);
  unsigned sendSetupCommand(MediaSubsession& subsession, responseHandler* handler, bool stream_outgoing,
                            bool stream_using_tcp, bool force_multicast, bool final_setup,
                            Authenticator* authenticator = nullptr);
  // start and end in seconds of normal play time; end < 0 means open-ended.
  unsigned sendPlayCommand(MediaSession& session, responseHandler* handler, double start, double end, float scale,
                           float speed, bool final_play, Authenticator* authenticator = nullptr);
  unsigned sendGetParameterCommand(MediaSession& session, responseHandler* handler, const char* name,
                                   Authenticator* authenticator = nullptr);
  unsigned sendSetParameterCommand(MediaSession& session, responseHandler* handler, const char* name, const char* value,
                                   Authenticator* authenticator = nullptr);
  unsigned sendTeardownCommand(MediaSession& session, responseHandler* handler, Authenticator* authenticator = nullptr);

  // Requests queued while the transport was not connected.
  bool PendingRequests() const;
  void SendPendingRequests();

  // Reply text from the transport, in pieces of any size.
  void incomingDataHandler(const char* data, std::size_t length);

  // Seconds from the Session header's timeout (60 when it named none); 0 before a session exists.
  unsigned sessionTimeoutParameter() const;
  BaseTransport& transport() const;
  const std::string& url() const;

  // Set by the session driver when OPTIONS listed GET_PARAMETER.
  bool get_parameter_supported = false;

  ~TransportRTSPClient() override;

 private:
  class Impl;
  TransportRTSPClient(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport, const char* application_name);
  std::unique_ptr<Impl> impl_;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_H_
