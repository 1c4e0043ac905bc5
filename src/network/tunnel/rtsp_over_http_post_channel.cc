#include "network/tunnel/rtsp_over_http_post_channel.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <boost/make_shared.hpp>

#include "network/curl/preparers.h"

namespace ipcam {

CRtspOverHttpPostChannel::CRtspOverHttpPostChannel(std::string url, const HttpCredentials& credentials,
                                                   std::uint32_t auth_type, bool verify_tls, HeaderCallback on_line,
                                                   PrepareHook prepare, TunnelStatusCallback on_status)
    : url_(std::move(url)),
      outgoing_(boost::make_shared<Outgoing>()),
      channel_(
          CreateHttpChannel("CurlContinuousEx", credentials, static_cast<std::int32_t>(auth_type), verify_tls, "")),
      on_line_(std::move(on_line)),
      auth_type_(auth_type),
      prepare_(std::move(prepare)),
      on_status_(std::move(on_status)) {}

CRtspOverHttpPostChannel::~CRtspOverHttpPostChannel() {
  // Deleting the HTTP channel aborts the POST.
  channel_.reset();
}

// Before the buffer grows, what has gone leaves it.
void CRtspOverHttpPostChannel::Outgoing::Push(std::string_view text) {
  if (read_offset > 0 && bytes.size() + text.size() > bytes.capacity()) {
    const std::size_t gone = static_cast<std::size_t>(read_offset);
    bytes.erase(0, gone);
    ends.erase(ends.begin(), ends.begin() + static_cast<std::ptrdiff_t>(first));
    for (std::size_t& end : ends) end -= gone;
    first = 0;
    read_offset = 0;
  }
  if (bytes.size() + text.size() > bytes.capacity()) bytes.reserve(2 * (bytes.size() + text.size()));
  bytes.append(text);
  ends.push_back(bytes.size());
}

void CRtspOverHttpPostChannel::Send(std::string_view text) {
  if (!post_data_) {
    post_data_ = channel_->CreatePostData();
    post_data_->SetReadCallback(&CRtspOverHttpPostChannel::OnRead, outgoing_.get());
    post_data_->SetSeekCallback(&CRtspOverHttpPostChannel::OnSeek, outgoing_.get());
    post_data_->HoldUserData(outgoing_);
    channel_->Request(
        url_, kConnectTimeoutS, 0, [this, data = post_data_](void* easy) { OnPrepare(easy, data); },
        [this](const char* line, std::size_t length) { return OnHeader(line, length); }, {},
        [this](std::uint16_t code, const char* text, std::size_t length) { return OnComplete(code, text, length); });
  }
  // libcurl takes a read of 0 bytes for the end of the body.
  if (!text.empty()) outgoing_->Push(text);
  // An upload paused on an empty queue goes on.
  channel_->Resume();
}

void CRtspOverHttpPostChannel::OnPrepare(void* easy, const boost::shared_ptr<IPostData>& data) {
  if (prepare_) prepare_(easy, data);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  ApplyPostData(easy, data);
}

std::size_t CRtspOverHttpPostChannel::OnRead(char* buffer, std::size_t size, std::size_t count, void* outgoing) {
  auto& queue = *static_cast<Outgoing*>(outgoing);
  const std::string_view front = PeekQueue(queue);
  if (front.empty()) return CURL_READFUNC_PAUSE;
  const std::size_t n = std::min(size * count, front.size());
  std::memcpy(buffer, front.data(), n);
  ConsumeQueue(queue, n);
  return n;
}

int CRtspOverHttpPostChannel::OnSeek(void* /*outgoing*/, curl_off_t /*offset*/, int /*origin*/) {
  return CURL_SEEKFUNC_OK;
}

std::string_view CRtspOverHttpPostChannel::PeekQueue(const Outgoing& outgoing) {
  if (outgoing.size() == 0) return {};
  const auto from = static_cast<std::size_t>(outgoing.read_offset);
  return std::string_view(outgoing.bytes).substr(from, outgoing.ends[outgoing.first] - from);
}

void CRtspOverHttpPostChannel::ConsumeQueue(Outgoing& outgoing, std::size_t n) {
  if (outgoing.size() == 0) return;
  outgoing.read_offset = std::min<std::uint64_t>(outgoing.read_offset + n, outgoing.ends[outgoing.first]);
  if (outgoing.read_offset < outgoing.ends[outgoing.first]) return;
  if (++outgoing.first == outgoing.ends.size()) outgoing.Clear();
}

bool CRtspOverHttpPostChannel::OnHeader(const char* line, std::size_t length) {
  const HeaderCallback on_line = on_line_;
  on_line(line, length);
  return false;
}

bool CRtspOverHttpPostChannel::OnComplete(std::uint16_t code, const char* text, std::size_t length) {
  if (code != 200 && on_status_) {
    const TunnelStatusCallback on_status = on_status_;
    const std::weak_ptr<char> alive = alive_;
    on_status(code, text, length);
    if (alive.expired()) return false;
  }
  outgoing_->Clear();
  return false;
}

}  // namespace ipcam
