/*
 * Builds RTSP requests and passes them to Impl, which queues them and also supplies the URLs, the
 * transport and the session time-out. Each send method fills in a method, a URI, the headers it
 * needs and the reply handler, then returns what Impl::Queue returns. OPTIONS and DESCRIBE address
 * the stream URL, SETUP the URL of one subsession, and the remaining requests the aggregate URL of
 * the session. Reply text comes back in through incomingDataHandler.
 */
#include "platform/media/transport/rtsp_client.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/media/env/authenticator.h"
#include "platform/media/rtsp/range_header.h"
#include "platform/media/rtsp/transport_header.h"
#include "platform/media/session/media_session.h"
#include "platform/media/session/udp_socket_pair.h"
#include "platform/media/transport/rtsp_client_impl.h"
#include "platform/media/transport/transport.h"

namespace transport {

TransportRTSPClient* TransportRTSPClient::createNew(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport,
                                                    int /*verbosity*/, const char* application_name) {
  // Refused here because the rest of the client, its destructor included, uses the transport
  // without checking for null.
  if (!transport) return nullptr;
  return new TransportRTSPClient(env, std::move(transport), application_name);
}

TransportRTSPClient::TransportRTSPClient(UsageEnvironment& env, std::shared_ptr<BaseTransport> transport,
                                         const char* application_name)
    : Medium(env), impl_(std::make_unique<Impl>(*this, std::move(transport), application_name)) {}

// The destructor's body runs before the members are destroyed, so impl_ is still there to reach
// the transport.
TransportRTSPClient::~TransportRTSPClient() { impl_->transport().DetachClient(this); }

void TransportRTSPClient::setUserAgentString(const char* user_agent) { impl_->SetUserAgent(user_agent); }

unsigned TransportRTSPClient::sendOptionsCommand(responseHandler* handler, Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "OPTIONS";
  request.message.uri = impl_->url();
  request.handler = handler;
  return impl_->Queue(std::move(request), authenticator);
}

unsigned TransportRTSPClient::sendDescribeCommand(responseHandler* handler, Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "DESCRIBE";
  request.message.uri = impl_->url();
  request.message.accept = "application/sdp";
  request.handler = handler;
  return impl_->Queue(std::move(request), authenticator);
}

// Unicast only, receive only: stream_outgoing, force_multicast and final_setup change nothing.
unsigned TransportRTSPClient::sendSetupCommand(MediaSubsession& subsession, responseHandler* handler,
                                               bool /*stream_outgoing*/, bool stream_using_tcp,
                                               bool /*force_multicast*/, bool /*final_setup*/,
                                               Authenticator* authenticator) {
  // The port pair, the session index and the weak reference used below belong to the library's own
  // subsession type, so any other kind is refused before a request is built.
  auto* stream = dynamic_cast<TransportMediaSubsession*>(&subsession);
  if (stream == nullptr) return impl_->Refuse(handler, "SETUP: not a subsession of this library");
  media::TransportParameters transport;
  transport.delivery = media::TransportParameters::Delivery::kUnicast;
  if (stream_using_tcp) {
    transport.tcp = true;
    // Each subsession gets two channels from its index, RTP on the even one: index 0 takes 0 and
    // 1, index 1 takes 2 and 3. Distinct indexes therefore never share a channel.
    const auto rtp = static_cast<std::uint16_t>(2 * stream->sessionIndex());
    transport.interleaved = media::ChannelPair{rtp, static_cast<std::uint16_t>(rtp + 1)};
  } else {
    // The ports must be bound before the request is written, because client_port carries their
    // numbers, for example 50000 and 50001.
    const UdpSocketPair* pair = stream->OpenUdpSocketPair();
    if (pair == nullptr) return impl_->Refuse(handler, "SETUP over UDP: no port pair could be bound");
    transport.client_port = media::ChannelPair{pair->rtpPort(), pair->rtcpPort()};
  }
  Impl::Request request;
  request.message.method = "SETUP";
  request.message.uri = impl_->StreamUrl(subsession);
  request.message.transport = media::FormatTransport(transport);
  request.handler = handler;
  // Held weakly, so a waiting request does not keep the subsession alive and the reply can find it
  // gone.
  request.subsession = stream->weak_from_this();
  request.stream_using_tcp = stream_using_tcp;
  return impl_->Queue(std::move(request), authenticator);
}

unsigned TransportRTSPClient::sendPlayCommand(MediaSession& session, responseHandler* handler, double start, double end,
                                              float scale, float speed, bool /*final_play*/,
                                              Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "PLAY";
  request.message.uri = impl_->AggregateUrl(session);
  // A negative start resumes where the stream stands, which a PLAY without Range asks for.
  if (start >= 0) request.message.range = media::FormatNptRange(start, end >= 0 ? std::optional(end) : std::nullopt);
  // 1 is the normal rate for both, so the header is left out then.
  if (scale != 1.0f) request.message.scale = scale;
  if (speed != 1.0f) request.message.speed = speed;
  request.handler = handler;
  request.session = &session;
  // The plain pointer cannot show whether the session still exists when the reply arrives, so the
  // token travels beside it.
  request.session_alive = session.alive_token();
  request.play_start = start >= 0 ? start : 0;
  return impl_->Queue(std::move(request), authenticator);
}

unsigned TransportRTSPClient::sendGetParameterCommand(MediaSession& session, responseHandler* handler, const char* name,
                                                      Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "GET_PARAMETER";
  request.message.uri = impl_->AggregateUrl(session);
  // Without a name the request goes out with no body, a form that RFC 2326 allows as a test of
  // liveness. The name "position" gives the body "position" and a line end.
  if (name != nullptr && *name != '\0') {
    request.message.content_type = "text/parameters";
    request.message.body = std::string(name) + "\r\n";
  }
  request.handler = handler;
  return impl_->Queue(std::move(request), authenticator);
}

unsigned TransportRTSPClient::sendSetParameterCommand(MediaSession& session, responseHandler* handler, const char* name,
                                                      const char* value, Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "SET_PARAMETER";
  request.message.uri = impl_->AggregateUrl(session);
  if (name != nullptr && *name != '\0') {
    request.message.content_type = "text/parameters";
    // The name "volume" with the value "5" gives the line "volume: 5"; a null value leaves the
    // part after the colon empty.
    request.message.body = std::string(name) + ": " + (value != nullptr ? value : "") + "\r\n";
  }
  request.handler = handler;
  return impl_->Queue(std::move(request), authenticator);
}

unsigned TransportRTSPClient::sendTeardownCommand(MediaSession& session, responseHandler* handler,
                                                  Authenticator* authenticator) {
  Impl::Request request;
  request.message.method = "TEARDOWN";
  // The aggregate URL ends all the session's streams with one request. This only queues it:
  // neither the session nor the client is destroyed here.
  request.message.uri = impl_->AggregateUrl(session);
  request.handler = handler;
  return impl_->Queue(std::move(request), authenticator);
}

bool TransportRTSPClient::PendingRequests() const { return impl_->HasPending(); }

void TransportRTSPClient::SendPendingRequests() { impl_->SendPending(); }

void TransportRTSPClient::incomingDataHandler(const char* data, std::size_t length) {
  // Empty deliveries stop here. A reply handler called from OnData may close the client, so
  // nothing may touch this object after that call returns.
  if (data != nullptr && length > 0) impl_->OnData(data, length);
}

unsigned TransportRTSPClient::sessionTimeoutParameter() const { return impl_->SessionTimeout(); }

BaseTransport& TransportRTSPClient::transport() const { return impl_->transport(); }

const std::string& TransportRTSPClient::url() const { return impl_->url(); }

}  // namespace transport
