// Inside the RTSP client: its requests' life is a queue. A send* call makes a request; it waits while the
// transport is not connected; it is sent with the session and the credentials known at that moment; its
// reply is found by CSeq; and a call of its handler ends it (a request without one is simply forgotten).
//
//   send*Command -> Queue -> [pending_] -> SendNow -> [outstanding_] -> reply or time-out -> handler
//                                            ^                  |
//                                            +------ 401 -------+   (a challenge answered)
//
// Handlers are called only from the scheduler or from inside incomingDataHandler, never from inside a
// send* call, and after each call nothing of the client is touched when the handler closed it.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_IMPL_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_IMPL_H_

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/rtsp/authenticator.h"
#include "platform/media/rtsp/message_reader.h"
#include "platform/media/rtsp/request_builder.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/media/transport/transport.h"

namespace transport {

class TransportRTSPClient::Impl {
 public:
  // A request whose reply has not come by then is given up: its handler hears kNoReply.
  static constexpr std::int64_t kReplyTimeoutUs = 30'000'000;
  // Result codes of requests that ended without a readable reply.
  static constexpr int kNotSent = -1;
  static constexpr int kUnreadableReply = -2;
  static constexpr int kNoReply = -3;
  // A camera that keeps sending new challenges for one request is answered this often, then refused.
  static constexpr int kMaxChallengesPerRequest = 3;

  struct Request {
    media::RtspRequest message;  // cseq, session and authorization are filled in when it is sent
    responseHandler* handler = nullptr;
    std::weak_ptr<TransportMediaSubsession> subsession;  // SETUP, and whether it asked for TCP
    bool stream_using_tcp = true;
    MediaSession* session = nullptr;  // PLAY, while session_alive holds
    std::weak_ptr<void> session_alive;
    double play_start = 0;
    int challenges = 0;            // challenges answered for it
    unsigned auth_generation = 0;  // the challenge whose answer it carried (0: none)
    FdSetTaskScheduler::TaskToken deadline = 0;
  };

  Impl(TransportRTSPClient& self, std::shared_ptr<BaseTransport> transport, const char* application_name);
  ~Impl();

  // Numbers the request and sends it, or holds it until the transport is connected. Its CSeq.
  unsigned Queue(Request request, ::Authenticator* authenticator);
  // A request that cannot even be made: its handler hears so from the scheduler, as from any other failure.
  unsigned Refuse(responseHandler* handler, std::string text);
  bool HasPending() const { return !pending_.empty(); }
  void SendPending();

  // Replies in pieces of any size.
  void OnData(const char* data, std::size_t length);

  // Control URLs resolved against the DESCRIBE reply's base (else the stream URL).
  std::string AggregateUrl(const MediaSession& session) const;
  std::string StreamUrl(const MediaSubsession& subsession) const;

  unsigned SessionTimeout() const { return session_id_.empty() ? 0 : timeout_; }
  BaseTransport& transport() const { return *transport_; }
  const std::string& url() const { return url_; }
  void SetUserAgent(const char* user_agent) { user_agent_ = user_agent != nullptr ? user_agent : ""; }

 private:
  FdSetTaskScheduler& scheduler() const { return transport_->envir().taskScheduler(); }
  bool Connected() const { return transport_->GetState() == kStateConnected; }
  void TakeCredentials(const ::Authenticator& authenticator);

  // Each returns false when the client was closed meanwhile (by a handler); nothing may be touched then.
  bool SendNow(Request request);
  bool Notify(responseHandler* handler, int result, const std::string& text);
  void NotifyLater(responseHandler* handler, int result, std::string text);
  void OnTimeout(std::uint32_t cseq);
  bool SkipInterleavedFrame();
  void OnUnreadable();
  bool OnMessage(const media::RtspMessage& message);
  bool AnswerServer(const media::RtspMessage& request);
  bool OnReply(Request request, const media::RtspMessage& reply);
  void TakeSession(const media::RtspMessage& reply);
  bool OnUnauthorized(Request request, const media::RtspMessage& reply);
  bool Resend(Request request);

  TransportRTSPClient& self_;
  std::shared_ptr<BaseTransport> transport_;
  // Replies may arrive from outside perform (the tunnel's), and what they defer must not wait for a select.
  FdSetTaskScheduler::WakeUpHold wake_up_hold_{scheduler()};
  std::string url_;
  std::string base_url_;  // from the DESCRIBE reply
  std::string user_agent_;
  media::Credentials credentials_;
  std::unique_ptr<media::Authenticator> auth_;  // made at the first 401
  unsigned auth_generation_ = 0;                // counts the challenges taken
  std::uint32_t next_cseq_ = 1;
  std::string session_id_;
  unsigned timeout_ = 0;
  media::MessageReader reader_;
  std::deque<Request> pending_;
  std::map<std::uint32_t, Request> outstanding_;  // by CSeq, so the first is the oldest
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_CLIENT_IMPL_H_
