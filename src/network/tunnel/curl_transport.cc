#include "network/tunnel/curl_transport.h"

#include <curl/curl.h>

#include <utility>

#include "framework/util/base64.h"
#include "network/tunnel/tunnel_requests.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/rtp/deinterleave.h"

namespace transport {
namespace {

constexpr std::uint16_t kHttpPort = 80;
constexpr std::uint16_t kHttpsPort = 443;

bool IsRedirect(std::uint16_t code) { return code == 301 || code == 302 || code == 307; }

// Digest when the challenge is "Digest" followed by its parameters; a bare "Digest" or any other scheme
// is answered with Basic.
std::uint32_t ChallengedAuthType(const std::string& challenge) {
  const bool has_parameters = challenge.find(' ') != std::string::npos;
  return has_parameters && challenge.substr(0, challenge.find(' ')) == "Digest" ? ipcam::kAuthDigest
                                                                                : ipcam::kAuthBasic;
}

}  // namespace

CurlTransport::CurlTransport(UsageEnvironment& env, const ContentStreamUri& uri, Authenticator& authenticator,
                             bool verify_tls, std::shared_ptr<Options> options, ErrorCallback on_error,
                             StatusCallback on_status)
    : BaseTransport(env, authenticator, std::move(options), std::move(on_error), std::move(on_status)),
      verify_tls_(verify_tls),
      receiver_([this](const std::uint8_t* data, std::size_t length) { OnRtspText(data, length); },
                [this](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
                  OnRtcpPacket(channel, data, length);
                },
                [this](std::uint8_t channel, const std::uint8_t* data, std::size_t length) {
                  OnRtpPacket(channel, data, length);
                },
                [this](std::uint8_t channel) { return IsRtcpChannel(channel); }) {
  if (const auto* fragment = dynamic_cast<const ContentStreamFragmentUri*>(&uri)) {
    uri_ = *fragment;
  } else {
    static_cast<ContentStreamUri&>(uri_) = uri;
  }
  std::string value;
  if (FindOption("secure", value) && value == "true") secure_ = true;
  if (FindOption("post_receiver_reports", value)) post_receiver_reports_ = value == "true";
  if (FindOption("backchannel_audio", value)) backchannel_ = value == "supported";
}

CurlTransport::~CurlTransport() {
  post_channel_.reset();
  get_channel_.reset();
  get_http_channel_.reset();
}

bool CurlTransport::FindOption(const std::string& key, std::string& value) const {
  std::pair<std::string, std::string> found;
  if (!options_ || !options_->Find(key, found)) return false;
  value = found.second;
  return true;
}

int CurlTransport::Open() {
  if (get_channel_) {
    get_channel_->Start();
    return 0;
  }
  state_ = kStateOpening;
  retry_401_ = true;
  const std::string url = BuildUrl();
  cookie_ = tunnel::NewSessionCookie();
  const ipcam::HttpCredentials credentials{uri_.user, uri_.password};
  get_http_channel_ = ipcam::CreateHttpChannel("CurlContinuousEx", credentials, ipcam::kAuthAny, verify_tls_, "");
  get_channel_ = ipcam::CRtspOverHttpGetChannel::Create(
      url,
      [this](const ipcam::ResponseStatus& status, const ipcam::HeaderMap& headers) {
        return OnGetResponse(status, headers);
      },
      [this](const char* data, std::size_t length) { return OnGetData(data, length); },
      [this](void* easy) { SetupGetChannel(easy); }, get_http_channel_.get(),
      [this](int code, const char* text, std::size_t length) { ReportChannelStatus(code, text, length); });
  post_channel_ = std::make_unique<ipcam::CRtspOverHttpPostChannel>(
      url, credentials, get_channel_->auth_type(), verify_tls_,
      [this](const char* line, std::size_t length) { return OnPostResponseLine(line, length); },
      [this](void* easy, const boost::shared_ptr<ipcam::IPostData>& data) { SetupPostChannel(easy, data); },
      [this](int code, const char* text, std::size_t length) { ReportPostStatus(code, text, length); });
  get_channel_->Start();
  return 0;
}

std::string CurlTransport::BuildUrl() const {
  std::uint16_t port = uri_.port_override;
  if (port == 0 && !uri_.port_text.empty()) port = static_cast<std::uint16_t>(std::stoi(uri_.port_text) & 0xFFFF);
  if (port == 0) port = uri_.scheme_type == KoContentStreamUri::kSchemeRtspHttps ? kHttpsPort : kHttpPort;
  return UrlPrefix() + uri_.host + ":" + std::to_string(port) + "/" + uri_.path;
}

void CurlTransport::SetupTls(void* easy) const {
  curl_easy_setopt(easy, CURLOPT_USERAGENT, tunnel::kSecureUserAgent);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify_tls_ ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify_tls_ ? 1L : 0L);
}

void CurlTransport::SetupGetChannel(void* easy) {
  // A new GET is a new stream: nothing of an interrupted one goes in front of it.
  receiver_.Clear();
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  error_text_[0] = '\0';
  std::string http_version;
  const bool http_1_0 = !secure_ && FindOption("http_version", http_version) && http_version == "1.0";
  if (secure_) {
    SetupTls(easy);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     static_cast<long>(http_1_0 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  }
  // The body is one endless stream, whatever a Content-Length says.
  curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  get_aliases_ = ipcam::HeaderList({tunnel::kRtspOkAlias});
  curl_easy_setopt(easy, CURLOPT_HTTP200ALIASES, get_aliases_.get());
  std::string user_agent;
  if (!FindOption("user_agent", user_agent)) user_agent = tunnel::kDefaultGetUserAgent;
  get_headers_ = ipcam::HeaderList(tunnel::GetRequestHeaders(http_1_0, user_agent, cookie_));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, get_headers_.get());
}

void CurlTransport::SetupPostChannel(void* easy, const boost::shared_ptr<ipcam::IPostData>& data) {
  const std::uint32_t auth_type = get_channel_ ? get_channel_->auth_type() : ipcam::kAuthAny;
  if (auth_type == ipcam::kAuthBasic)
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_BASIC));
  if (auth_type == ipcam::kAuthDigest)
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<unsigned long>(CURLAUTH_DIGEST));
  curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  if (secure_) {
    SetupTls(easy);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  // The tunnel mode is 0 once the GET has answered, the only time a POST starts: HTTP/1.0 with a fixed
  // length, over https too. No other form is offered.
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  data->SetHeaders(tunnel::PostRequestHeaders(uri_.host, cookie_), tunnel::kPostBodySize);
}

bool CurlTransport::OnGetResponse(const ipcam::ResponseStatus& status, const ipcam::HeaderMap& headers) {
  if (post_channel_) post_channel_->set_tunnel_mode(0);
  const auto header = [&headers](const char* key) -> const std::string* {
    const auto found = headers.find(key);
    return found == headers.end() ? nullptr : &found->second;
  };
  if (IsRedirect(status.code)) {
    const std::string* location = header("Location");
    if (location != nullptr && location->starts_with("https")) {
      envir() << " Redirected to https \n";
      secure_ = true;
      Error(status.code, status.reason);
      return false;
    }
  }
  if (status.code == 200 || IsRedirect(status.code)) {
    state_ = kStateConnected;
    Status(kConnected, kNoError);
    return false;
  }
  if (status.code == 401) {
    if (const std::string* challenge = header("WWW-Authenticate"); challenge != nullptr && get_channel_)
      get_channel_->set_auth_type(ChallengedAuthType(*challenge));
    if (std::exchange(retry_401_, false)) {
      state_ = kStateChallenged;
      Status(kNotConnected, kNoError);
    } else {
      state_ = kStateRefused;
      const std::weak_ptr<char> alive = alive_;
      Status(kConnectionFailed, kAuthorizationRefused);
      if (!alive.expired()) Error(401, "Unauthorized");
    }
    return false;
  }
  Error(status.code, "Curl Transport Get Response : " + status.reason);
  return false;
}

void CurlTransport::ReportChannelStatus(int code, const char* text, std::size_t length) {
  if (code == 0) return;
  Error(code, error_text_[0] != '\0' ? std::string(error_text_) : std::string(text, length));
}

void CurlTransport::ReportPostStatus(int code, const char* text, std::size_t length) {
  ReportChannelStatus(code, text, length);
}

bool CurlTransport::OnPostResponseLine(const char* line, std::size_t length) {
  if (length < 3) return false;
  const ipcam::ResponseStatus status = ipcam::ParseResponseStatus(line, length);
  ReportPostStatus(status.code, line, length);
  return status.code == 200;
}

int CurlTransport::SendRtspRequest(const char* bytes, std::size_t length, TransportRTSPClient* client) {
  client_ = client;
  if (!post_channel_) return 0;
  std::string text = Base64String(bytes, length);
  const auto sent = static_cast<int>(text.size());
  post_channel_->Send(std::move(text));
  return sent;
}

bool CurlTransport::SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) {
  if (!post_channel_ || (!post_receiver_reports_ && !backchannel_)) return false;
  // The length's low 16 bits, as the frame header has room for no more. The header and the packet are
  // encoded apart, each with its padding.
  const auto header = media::InterleavedFrameHeader(channel, static_cast<std::uint16_t>(length & 0xFFFF));
  frame_text_.clear();
  AppendBase64(frame_text_, header.data(), header.size());
  AppendBase64(frame_text_, bytes, length);
  post_channel_->Send(frame_text_);
  return true;
}

std::string CurlTransport::Base64String(const void* bytes, std::size_t length) {
  return Base64EncodeBytes(bytes, length);
}

void CurlTransport::AppendBase64(std::string& text, const void* bytes, std::size_t length) {
  const std::size_t at = text.size();
  const std::size_t size = Base64EncodeCore(bytes, length, nullptr, 0, 0, nullptr);
  text.resize(at + size);
  Base64Encode(bytes, length, text.data() + at, size);
}

void CurlTransport::ResetTransport() {
  BaseTransport::ResetTransport();
  get_channel_.reset();
  post_channel_.reset();
}

void CurlTransport::Error(int code, const std::string& text) const {
  const ErrorCallback on_error = on_error_;
  if (on_error) on_error(code, text);
}

void CurlTransport::Status(EConnectionStatus status, EConnectionErrorCode error) const {
  const StatusCallback on_status = on_status_;
  if (on_status) on_status(status, error);
}

}  // namespace transport
