#include "platform/media/transport/rtsp_client_impl.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/media/byte_reader.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/rtp/deinterleave.h"
#include "platform/media/rtsp/authenticate_header.h"
#include "platform/media/rtsp/server_request.h"
#include "platform/media/rtsp/session_header.h"
#include "platform/media/sdp/control_url.h"
#include "platform/media/transport/rtsp_reply.h"
#include "platform/media/transport/stream_setup.h"

namespace transport {
namespace {

// The transport's de-interleaver hands over at most kMaxRtspMessageBytes of one message and cuts a longer
// one: a head that reaches that size is a cut one, and so is a body announced beyond it.
const media::MessageLimits kReplyLimits{{media::kMaxRtspMessageBytes - 1, media::HeadLimits{}.max_headers},
                                        media::kMaxRtspMessageBytes};

bool IsSuccess(int status) { return status >= 200 && status < 300; }

// "OPTIONS rtsp://192.0.2.7/live": what a failed request's text starts with.
std::string Naming(const media::RtspRequest& message) { return message.method + ' ' + message.uri; }

}  // namespace

TransportRTSPClient::Impl::Impl(TransportRTSPClient& self, std::shared_ptr<BaseTransport> transport,
                                const char* application_name)
    : self_(self), transport_(std::move(transport)), reader_(kReplyLimits) {
  if (const ContentStreamUri* uri = transport_->GetUri()) {
    url_ = uri->RtspUrl();
    credentials_ = {uri->user, uri->password};
  }
  if (application_name != nullptr) user_agent_ = application_name;
}

TransportRTSPClient::Impl::~Impl() {
  for (auto& [cseq, request] : outstanding_) scheduler().unscheduleDelayedTask(request.deadline);
}

// ---- Requests going out ----

unsigned TransportRTSPClient::Impl::Queue(Request request, ::Authenticator* authenticator) {
  if (authenticator != nullptr) TakeCredentials(*authenticator);
  request.message.cseq = next_cseq_++;
  request.message.user_agent = user_agent_;
  const unsigned cseq = request.message.cseq;
  if (transport_->GetState() == kStateNotOpened) transport_->Open();
  // Behind those that wait, so that requests leave in the order they were made.
  if (Connected() && pending_.empty()) {
    SendNow(std::move(request));  // the client may be gone after this
  } else {
    pending_.push_back(std::move(request));
  }
  return cseq;
}

unsigned TransportRTSPClient::Impl::Refuse(responseHandler* handler, std::string text) {
  NotifyLater(handler, kNotSent, std::move(text));
  return 0;
}

void TransportRTSPClient::Impl::SendPending() {
  if (transport_->GetState() == kStateNotOpened && !pending_.empty()) transport_->Open();
  while (Connected() && !pending_.empty()) {
    Request request = std::move(pending_.front());
    pending_.pop_front();
    if (!SendNow(std::move(request))) return;
  }
}

std::string TransportRTSPClient::Impl::AggregateUrl(const MediaSession& session) const {
  return media::ResolveControlUrl(base_url_.empty() ? url_ : base_url_, session.controlPath());
}

std::string TransportRTSPClient::Impl::StreamUrl(const MediaSubsession& subsession) const {
  const std::string_view control = subsession.controlPath();
  if (control.empty()) return AggregateUrl(subsession.parentSession());
  return media::ResolveControlUrl(base_url_.empty() ? url_ : base_url_, control);
}

void TransportRTSPClient::Impl::TakeCredentials(const ::Authenticator& authenticator) {
  if (authenticator.username() == credentials_.user && authenticator.password() == credentials_.password) return;
  credentials_ = {authenticator.username(), authenticator.password()};
  auth_.reset();  // what was answered for the old credentials says nothing about the new ones
  ++auth_generation_;
}

bool TransportRTSPClient::Impl::SendNow(Request request) {
  media::RtspRequest& message = request.message;
  message.session = session_id_;
  message.authorization.clear();
  request.auth_generation = 0;
  std::string error;
  if (auth_ && auth_->scheme() != media::Authenticator::Scheme::kNone) {
    std::optional<std::string> authorization = auth_->Authorize(message.method, message.uri, error);
    if (!authorization) {
      NotifyLater(request.handler, kNotSent, Naming(message) + ": " + error);
      return true;
    }
    message.authorization = std::move(*authorization);
    request.auth_generation = auth_generation_;
  }
  const std::optional<std::string> text = media::BuildRequest(message, error);
  if (!text) {
    NotifyLater(request.handler, kNotSent, message.method + " not sent: " + error);
    return true;
  }
  // Recorded before it goes out, so that a reply that the transport hands over at once finds it.
  const std::uint32_t cseq = message.cseq;
  request.deadline = scheduler().scheduleDelayedTask(kReplyTimeoutUs, [this, cseq] { OnTimeout(cseq); });
  outstanding_.insert_or_assign(cseq, std::move(request));
  const std::weak_ptr<void> alive = self_.alive_token();
  const int taken = transport_->SendRtspRequest(text->data(), text->size(), &self_);
  if (alive.expired()) return false;
  if (taken <= 0) {
    if (auto node = outstanding_.extract(cseq)) {
      scheduler().unscheduleDelayedTask(node.mapped().deadline);
      NotifyLater(node.mapped().handler, kNotSent, Naming(node.mapped().message) + ": the transport did not take it");
    }
  }
  return true;
}

// ---- Telling the handler ----

bool TransportRTSPClient::Impl::Notify(responseHandler* handler, int result, const std::string& text) {
  if (handler == nullptr) return true;
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  const std::weak_ptr<void> alive = self_.alive_token();
  handler(&self_, result, copy);
  return !alive.expired();
}

void TransportRTSPClient::Impl::NotifyLater(responseHandler* handler, int result, std::string text) {
  if (handler == nullptr) return;
  scheduler().scheduleDelayedTask(0, [this, alive = self_.alive_token(), handler, result, text = std::move(text)] {
    if (!alive.expired()) Notify(handler, result, text);
  });
}

void TransportRTSPClient::Impl::OnTimeout(std::uint32_t cseq) {
  auto node = outstanding_.extract(cseq);
  if (!node) return;
  Notify(node.mapped().handler, kNoReply,
         Naming(node.mapped().message) + ": no reply within " + std::to_string(kReplyTimeoutUs / 1'000'000) + " s");
}

// ---- Replies coming in ----

void TransportRTSPClient::Impl::OnData(const char* data, std::size_t length) {
  reader_.Feed(std::string_view(data, length));
  for (;;) {
    media::RtspMessage message;
    switch (reader_.Next(message)) {
      case media::MessageReader::Status::kNeedMore: return;
      case media::MessageReader::Status::kInterleaved:
        if (!SkipInterleavedFrame()) return;
        break;
      case media::MessageReader::Status::kError: OnUnreadable(); return;
      case media::MessageReader::Status::kMessage:
        if (!OnMessage(message)) return;
        break;
    }
  }
}

// A frame in the text (the transport should have taken it out) is skipped whole once it is all there.
bool TransportRTSPClient::Impl::SkipInterleavedFrame() {
  const std::string_view buffered = reader_.Buffered();
  media::ByteReader header({reinterpret_cast<const std::uint8_t*>(buffered.data()), buffered.size()});
  header.Skip(2);  // marker, channel
  const std::size_t frame_bytes = media::kInterleavedHeaderBytes + header.ReadU16BE();
  if (!header.ok() || buffered.size() < frame_bytes) return false;
  reader_.Consume(frame_bytes);
  return true;
}

// Which reply the bytes belonged to cannot be known; replies come in order, so the oldest request is
// failed. A fresh reader takes the stream up again at the next piece the transport hands over.
void TransportRTSPClient::Impl::OnUnreadable() {
  const std::string error = reader_.error();
  reader_ = media::MessageReader(kReplyLimits);
  if (outstanding_.empty()) return;
  auto node = outstanding_.extract(outstanding_.begin());
  scheduler().unscheduleDelayedTask(node.mapped().deadline);
  Notify(node.mapped().handler, kUnreadableReply, "unreadable reply to " + node.mapped().message.method + ": " + error);
}

bool TransportRTSPClient::Impl::OnMessage(const media::RtspMessage& message) {
  if (!message.is_response()) return AnswerServer(message);
  // 1xx is an interim answer (RFC 2326 section 11.1): the final one follows under the same CSeq.
  if (message.status_code < 200) return true;
  const std::optional<std::uint32_t> cseq = message.cseq();
  const auto found = cseq ? outstanding_.find(*cseq) : outstanding_.begin();
  if (found == outstanding_.end()) return true;  // not ours, or too late: dropped
  Request request = std::move(found->second);
  outstanding_.erase(found);
  scheduler().unscheduleDelayedTask(request.deadline);
  return OnReply(std::move(request), message);
}

// Requests from the server (RFC 2326 section 10): liveness checks get 200, the rest 501.
bool TransportRTSPClient::Impl::AnswerServer(const media::RtspMessage& request) {
  const std::optional<std::string> answer = media::AnswerServerRequest(request);
  if (!answer) return true;
  const std::weak_ptr<void> alive = self_.alive_token();
  transport_->SendRtspRequest(answer->data(), answer->size(), &self_);
  return !alive.expired();
}

bool TransportRTSPClient::Impl::OnReply(Request request, const media::RtspMessage& reply) {
  if (reply.status_code == 401) return OnUnauthorized(std::move(request), reply);
  if (!IsSuccess(reply.status_code)) return Notify(request.handler, reply.status_code, media::StatusText(reply));
  TakeSession(reply);
  const std::string& method = request.message.method;
  if (method == "DESCRIBE") {
    const std::string* base = reply.headers.Find("Content-Base");
    const std::string* location = reply.headers.Find("Content-Location");
    base_url_ = media::ControlBaseUrl(base ? *base : "", location ? *location : "", request.message.uri);
    return Notify(request.handler, 0, reply.body);
  }
  if (method == "SETUP") {
    std::string error;
    const std::shared_ptr<TransportMediaSubsession> subsession = request.subsession.lock();
    if (subsession && !ApplySetupReply(*subsession, reply, request.stream_using_tcp, session_id_, *transport_, error)) {
      return Notify(request.handler, kUnreadableReply, error);
    }
  } else if (method == "PLAY") {
    if (request.session != nullptr && !request.session_alive.expired()) {
      ApplyPlayReply(*request.session, reply, request.play_start,
                     [this](const MediaSubsession& subsession) { return StreamUrl(subsession); });
    }
  } else if (method == "TEARDOWN") {
    session_id_.clear();
  }
  return Notify(request.handler, 0, media::ReplyText(reply));
}

void TransportRTSPClient::Impl::TakeSession(const media::RtspMessage& reply) {
  const std::string* value = reply.headers.Find("Session");
  if (value == nullptr) return;
  if (const std::optional<media::SessionHeader> session = media::ParseSessionHeader(*value)) {
    session_id_ = session->id;
    timeout_ = session->timeout_seconds;
  }
}

// Each request answers a challenge at most kMaxChallengesPerRequest times; the authenticator itself
// refuses to answer the same challenge twice, which is how wrong credentials end in a 401.
bool TransportRTSPClient::Impl::OnUnauthorized(Request request, const media::RtspMessage& reply) {
  if (!auth_) auth_ = std::make_unique<media::Authenticator>(credentials_);
  std::string error = "too many authentication challenges";
  if (request.challenges < kMaxChallengesPerRequest) {
    ++request.challenges;
    // Sent before the challenge now in force was taken (or without any): it is simply sent again with it.
    const bool answered_current = request.auth_generation == auth_generation_ && auth_generation_ != 0;
    if (!answered_current && auth_->scheme() != media::Authenticator::Scheme::kNone) return Resend(std::move(request));
    if (auth_->OnChallenge(media::ParseChallenges(reply.headers), error) ==
        media::Authenticator::ChallengeResult::kAnswer) {
      ++auth_generation_;
      return Resend(std::move(request));
    }
  }
  return Notify(request.handler, 401, media::StatusText(reply) + ": " + error);
}

bool TransportRTSPClient::Impl::Resend(Request request) {
  request.message.cseq = next_cseq_++;
  if (Connected()) return SendNow(std::move(request));
  pending_.push_front(std::move(request));
  return true;
}

}  // namespace transport
