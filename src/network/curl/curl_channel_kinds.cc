// The streaming kinds, and the factory that makes a channel by its kind's name.
#include <stdexcept>
#include <utility>

#include "network/curl/curl_http_channel.h"

namespace ipcam {

CCurlContinuousChannel::CCurlContinuousChannel(const HttpCredentials& credentials, std::int32_t auth_choice,
                                               bool verify_tls)
    : CCurlHttpChannel(credentials, auth_choice, verify_tls, "") {
  StreamChunks();
}

void CCurlContinuousChannel::Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s,
                                     Preparer preparer, HeaderCallback on_header, DataCallback on_data,
                                     CompletionCallback on_completion) {
  CCurlHttpChannel::Request(std::move(url), connect_timeout_s, total_timeout_s, std::move(preparer),
                            std::move(on_header), std::move(on_data), std::move(on_completion));
  // A stream runs as long as it runs.
  curl_easy_setopt(easy(), CURLOPT_TIMEOUT, 0L);
}

CCurlContinuousChannelEx::CCurlContinuousChannelEx(const HttpCredentials& credentials, std::int32_t auth_choice,
                                                   bool verify_tls)
    : CCurlHttpChannel(credentials, auth_choice, verify_tls, "") {
  StreamChunks();
}

bool CCurlContinuousChannelEx::OnDone(CURLcode code) {
  body_.push_back('\0');
  if (code != CURLE_OK) {
    if (!on_completion_) return ResetAndReturn(false);
    return ReportFailure(static_cast<std::uint16_t>(code & 0xFFFF), false, false);
  }
  if (IsAccepted(http_status_)) return DeliverBody();
  if (!on_completion_) return ResetAndReturn(false);
  return ReportFailure(http_status_, false, false);
}

std::unique_ptr<IHttpChannel> CreateHttpChannel(const std::string& type_name, const HttpCredentials& credentials,
                                                std::int32_t auth_choice, bool verify_tls, const std::string& options) {
  if (type_name == "cURL") return std::make_unique<CCurlHttpChannel>(credentials, auth_choice, verify_tls, options);
  if (type_name == "CurlContinuous")
    return std::make_unique<CCurlContinuousChannel>(credentials, auth_choice, verify_tls);
  if (type_name == "CurlContinuousEx")
    return std::make_unique<CCurlContinuousChannelEx>(credentials, auth_choice, verify_tls);
  throw std::invalid_argument(type_name + " is an unknown channel type.");
}

}  // namespace ipcam
