// The first half of a session: the transport and the RTSP client (Connect), OPTIONS and DESCRIBE.
#include <cstring>
#include <memory>
#include <string>

#include "network/tunnel/curl_transport.h"
#include "platform/clock.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/groupsock_transport.h"
#include "platform/media/transport/options.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/media/transport/streamsock_transport.h"
#include "rtsp/session/callback_guard.h"
#include "rtsp/session/client_registry.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace {

using transport::KoContentStreamUri;

constexpr const char* kBaseOptions = "IP=V4,Protocol=tcp,RBuffSize=50000";
constexpr const char* kOptionsStep = "RTSP OPTIONS";
constexpr const char* kDescribeStep = "RTSP DESCRIBE";
// Where a camera that answered 404 is asked next: plain RTSP on its standard port.
constexpr const char* kFallbackScheme = "rtsp";
constexpr const char* kFallbackPort = "554";

}  // namespace

DovraRtspCommandHandler* DovraRtspCommandHandler::DriverOfReply(transport::TransportRTSPClient* client) {
  DovraRtspCommandHandler* driver = rtsp_session::FindDriver(client);
  if (driver != nullptr) driver->StampActivity();
  return driver;
}

void DovraRtspCommandHandler::Connect() {
  if (rtsp_client_ || !environment_) return;
  rtsp_session::DropEntryOfStream(device_number_, channel_, stream_index_);

  auto options = std::make_shared<transport::Options>(kBaseOptions);
  options->Upsert("http_version", "1.1");
  options->Upsert("user_agent", user_agent_);
  options->Upsert("backchannel_audio", "unsupported");

  if (!authenticator_) authenticator_ = std::make_unique<Authenticator>();
  authenticator_->setUsernameAndPassword(stream_uri_.user.c_str(), stream_uri_.password.c_str(), false);

  transport_.reset();
  transport::ContentStreamFragmentUri uri = stream_uri_;
  if (use_404_fallback_) {
    uri.scheme = kFallbackScheme;
    uri.scheme_type = KoContentStreamUri::kSchemeRtsp;
    uri.port_text = kFallbackPort;
    uri.port = 0;
    uri.port_override = 0;
  }
  transport_ = MakeTransport(uri, std::move(options));
  if (!transport_) return;

  rtsp_client_.reset(transport::TransportRTSPClient::createNew(*environment_, transport_, 0, ""));
  if (rtsp_client_) rtsp_session::RegisterClient(rtsp_client_.get(), this);
}

std::shared_ptr<transport::BaseTransport> DovraRtspCommandHandler::MakeTransport(
    const transport::ContentStreamFragmentUri& uri, std::shared_ptr<transport::Options> options) {
  const std::weak_ptr<char> alive = alive_;
  transport::ErrorCallback on_error = [this, alive](int code, const std::string& text) {
    if (!alive.expired()) rtsp_session::Guarded([&] { OnTransportError(code, text); });
  };
  transport::StatusCallback on_status = [this, alive](transport::EConnectionStatus status,
                                                      transport::EConnectionErrorCode error) {
    if (!alive.expired()) rtsp_session::Guarded([&] { OnConnectionStatus(status, error); });
  };
  switch (uri.scheme_type) {
    case KoContentStreamUri::kSchemeRtsp:
    case KoContentStreamUri::kSchemeRtspTcp:
      return std::make_shared<transport::StreamsockTransport>(*environment_, uri, *authenticator_, std::move(options),
                                                              std::move(on_error), std::move(on_status));
    case KoContentStreamUri::kSchemeRtspUdp:
      return std::make_shared<transport::GroupsockTransport>(*environment_, uri, *authenticator_, std::move(options),
                                                             std::move(on_error), std::move(on_status));
    case KoContentStreamUri::kSchemeRtspHttp:
    case KoContentStreamUri::kSchemeRtspHttps:
      options->Upsert("secure", uri.scheme_type == KoContentStreamUri::kSchemeRtspHttps ? "true" : "false");
      return std::make_shared<transport::CurlTransport>(*environment_, uri, *authenticator_, verify_tls_,
                                                        std::move(options), std::move(on_error), std::move(on_status));
    default: return nullptr;  // no transport carries this scheme
  }
}

void DovraRtspCommandHandler::SendDescribe() {
  Connect();
  if (!rtsp_client_) return;
  state_ = SessionState::kDescribeSent;
  rtsp_client_->sendDescribeCommand(&OnDescribeResponse, authenticator_.get());
}

void DovraRtspCommandHandler::OnOptionsResponse(transport::TransportRTSPClient* client, int code, char* text) {
  const std::unique_ptr<char[]> reply(text);
  rtsp_session::Guarded([&] {
    DovraRtspCommandHandler* driver = DriverOfReply(client);
    if (driver == nullptr) return;
    if (code != 0) return driver->SetLastError(static_cast<std::uint32_t>(code), kOptionsStep, reply.get());
    // The keep-alive asks with GET_PARAMETER only of a camera that names it (exact case, anywhere).
    if (reply && std::strstr(reply.get(), "GET_PARAMETER") != nullptr) client->get_parameter_supported = true;
    driver->OnResponseOk();
    if (!driver->rtsp_client_) return;  // the subclass ended the session
    driver->SendDescribe();
  });
}

void DovraRtspCommandHandler::OnDescribeResponse(transport::TransportRTSPClient* client, int code, char* text) {
  const std::unique_ptr<char[]> sdp(text);
  rtsp_session::Guarded([&] {
    DovraRtspCommandHandler* driver = DriverOfReply(client);
    if (driver == nullptr) return;
    if (code != 0) return driver->SetLastError(static_cast<std::uint32_t>(code), kDescribeStep, sdp.get());
    driver->OnResponseOk();
    if (driver->rtsp_client_) driver->TakeDescription(sdp ? sdp.get() : "");  // unless the subclass ended it
  });
}

// A description without a stream ends the session; one with streams starts their set-up.
void DovraRtspCommandHandler::TakeDescription(const char* sdp) {
  video_subsession_ = nullptr;
  audio_subsession_ = nullptr;
  metadata_subsession_ = nullptr;
  media_session_.reset(transport::TransportMediaSession::createNew(*environment_, transport_, sdp));
  if (!media_session_ || !media_session_->hasSubsessions()) return Teardown();
  subsession_iterator_ = std::make_unique<MediaSubsessionIterator>(*media_session_);
  video_set_up_ = false;
  audio_set_up_ = false;
  metadata_set_up_ = false;
  HandleRtspSetupState();
}

void DovraRtspCommandHandler::OnTeardownResponse(transport::TransportRTSPClient* /*client*/, int /*code*/, char* text) {
  // The client was let go before TEARDOWN went out: nothing is left to tell.
  delete[] text;
}

DovraRtspCommandHandler* DovraRtspCommandHandler::RegisteredDriver(const transport::TransportRTSPClient* client) {
  return rtsp_session::FindDriver(client);
}
