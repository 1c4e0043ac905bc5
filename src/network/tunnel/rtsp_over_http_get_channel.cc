#include "network/tunnel/rtsp_over_http_get_channel.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace ipcam {
namespace {

constexpr std::size_t kStatusLineMin = 14;
constexpr std::size_t kEndOfHead = 2;  // the blank line: CR LF, or a bare LF

bool StartsStatusLine(std::string_view line) {
  return line.size() >= kStatusLineMin && (line.starts_with("HTTP/") || line.starts_with("RTSP/"));
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace

std::unique_ptr<CRtspOverHttpGetChannel> CRtspOverHttpGetChannel::Create(std::string url, ResponseCallback on_response,
                                                                         DataCallback on_data, PrepareCallback prepare,
                                                                         IHttpChannel* channel,
                                                                         TunnelStatusCallback on_status) {
  return std::make_unique<CRtspOverHttpGetChannel>(std::move(url), std::move(on_response), std::move(on_data),
                                                   std::move(prepare), channel, std::move(on_status));
}

CRtspOverHttpGetChannel::CRtspOverHttpGetChannel(std::string url, ResponseCallback on_response, DataCallback on_data,
                                                 PrepareCallback prepare, IHttpChannel* channel,
                                                 TunnelStatusCallback on_status)
    : channel_(channel),
      on_status_(std::move(on_status)),
      on_response_(std::move(on_response)),
      on_data_(std::move(on_data)),
      prepare_(std::move(prepare)),
      url_(std::move(url)) {}

CRtspOverHttpGetChannel::~CRtspOverHttpGetChannel() {
  channel_->Abort();
  constexpr std::string_view kClosed = "closed";
  // A destructor must not throw: whatever the owner's callback throws ends here.
  try {
    if (on_status_) on_status_(0, kClosed.data(), kClosed.size());
  } catch (...) {
  }
}

void CRtspOverHttpGetChannel::Start() {
  channel_->Request(
      url_, kConnectTimeoutS, 0, prepare_,
      [this](const char* line, std::size_t length) { return OnHeader(line, length); },
      [this](const char* data, std::size_t length) { return OnData(data, length); },
      [this](std::uint16_t code, const char* text, std::size_t length) { return OnComplete(code, text, length); });
}

bool CRtspOverHttpGetChannel::OnHeader(const char* line, std::size_t length) {
  const std::string_view text(line, length);
  if (StartsStatusLine(text)) {
    headers_.clear();
    status_ = ParseResponseStatus(text);
    return false;
  }
  std::string stripped(text);
  std::erase_if(stripped, [](char c) { return c == '\r' || c == '\n'; });
  const std::size_t colon = stripped.find(':');
  if (colon != std::string::npos && headers_.size() < kMaxHeaders)
    headers_.emplace(stripped.substr(0, colon), Trim(std::string_view(stripped).substr(colon + 1)));
  if (length > kEndOfHead) return false;
  // Copies: the response callback may delete this object.
  const ResponseCallback on_response = on_response_;
  const ResponseStatus status = status_;
  const HeaderMap headers = headers_;
  return on_response(status, headers);
}

bool CRtspOverHttpGetChannel::OnData(const char* data, std::size_t length) {
  const DataCallback on_data = on_data_;
  return on_data(data, length);
}

bool CRtspOverHttpGetChannel::OnComplete(std::uint16_t code, const char* text, std::size_t length) {
  // An accepted end reaches the data callback instead (its last call is a single 0 byte).
  if (code != 200 && on_status_) {
    const TunnelStatusCallback on_status = on_status_;
    on_status(code, text, length);
  }
  return false;
}

}  // namespace ipcam
