#include "network/curl/curl_http_channel.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "framework/scheduler/delayed_executor.h"

namespace ipcam {
namespace {

constexpr std::string_view kAcceptKey = "AcceptHttpCode=";
// The next key is looked for this far after the start of the current one.
constexpr std::size_t kAcceptStride = 16;
constexpr std::size_t kStatusLineMin = 14;  // "HTTP/1.1 200 O" and longer
constexpr std::size_t kStatusCodeAt = 9;

std::uint16_t Low16(long code) { return static_cast<std::uint16_t>(code & 0xFFFF); }

// No exception may cross libcurl. One from a callback is reported as the executor reports one from a
// completion, and the transfer fails (a write function that takes nothing ends it with CURLE_WRITE_ERROR).
template <typename Call>
std::size_t Guarded(std::size_t n, Call call) {
  try {
    call();
    return n;
  } catch (const std::exception& error) {
    try {
      CCurlHttpRequestExe& executor = CCurlHttpRequestExe::Instance();
      if (executor.error_reporter)
        executor.error_reporter((std::string("Error '") + error.what() + "' processing HTTP response.").c_str());
    } catch (const std::exception&) {
      // No executor to report to.
    }
    return 0;
  }
}

}  // namespace

std::vector<std::uint16_t> ParseAcceptedCodes(const std::string& options) {
  std::vector<std::uint16_t> codes;
  for (std::size_t at = options.find(kAcceptKey); at != std::string::npos;
       at = options.find(kAcceptKey, at + kAcceptStride)) {
    const long code = std::strtol(options.c_str() + at + kAcceptKey.size(), nullptr, 10);
    if (code >= 100 && code <= 599) codes.push_back(Low16(code));
  }
  return codes;
}

// The easy handle with what libcurl's callbacks are given: it lives as long as the last owner of the handle
// (the channel, or the executor a little longer), so libcurl never reaches freed memory through it.
struct CCurlHttpChannel::EasyHandle {
  EasyHandle() : curl(curl_easy_init()) { error[0] = '\0'; }
  ~EasyHandle() { curl_easy_cleanup(curl); }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;

  CURL* const curl;
  CCurlHttpChannel* owner = nullptr;  // null once the channel is gone
  char error[CURL_ERROR_SIZE];
  // The data object made last for a request on this handle: libcurl reads through it.
  boost::shared_ptr<void> request_data;
};

CCurlHttpChannel::CCurlHttpChannel(const HttpCredentials& credentials, std::int32_t auth_choice, bool verify_tls,
                                   const std::string& options)
    : easy_(std::make_shared<EasyHandle>()), accepted_codes_(ParseAcceptedCodes(options)) {
  easy_->owner = this;
  CURL* const easy = easy_->curl;
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, easy_->error);
  easy_->error[0] = '\0';
  // No signal of libcurl's reaches the host process (time-outs, a peer that closes a socket).
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERNAME, credentials.user.c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, credentials.password.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify_tls ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify_tls ? 1L : 0L);
  const unsigned long auth = auth_choice == kAuthBasic    ? CURLAUTH_BASIC
                             : auth_choice == kAuthDigest ? CURLAUTH_DIGEST
                                                          : CURLAUTH_ANY;
  curl_easy_setopt(easy, CURLOPT_HTTPAUTH, auth);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, easy_.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CCurlHttpChannel::CollectBody);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, easy_.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CCurlHttpChannel::HeaderLine);
  transfer_completion_ = [this](CURLcode code) {
    registered_ = false;  // the executor has let go of the transfer before it completes it
    return OnDone(code);
  };
}

CCurlHttpChannel::~CCurlHttpChannel() {
  Abort();
  easy_->owner = nullptr;
  // The owner's error buffer and lists may go with the owner.
  curl_easy_setopt(easy_->curl, CURLOPT_ERRORBUFFER, easy_->error);
  curl_easy_setopt(easy_->curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(easy_->curl, CURLOPT_HTTP200ALIASES, static_cast<curl_slist*>(nullptr));
}

CURL* CCurlHttpChannel::easy() const { return easy_->curl; }

void CCurlHttpChannel::StreamChunks() {
  curl_easy_setopt(easy_->curl, CURLOPT_WRITEDATA, easy_.get());
  curl_easy_setopt(easy_->curl, CURLOPT_WRITEFUNCTION, &CCurlHttpChannel::StreamChunk);
}

void CCurlHttpChannel::SetReuse(std::int32_t option, std::int32_t value) {
  if (option == 0) curl_easy_setopt(easy_->curl, CURLOPT_FRESH_CONNECT, value == 0 ? 1L : 0L);
}

void CCurlHttpChannel::SetCredential(std::int32_t which, const std::string& text) {
  if (which == 1) curl_easy_setopt(easy_->curl, CURLOPT_USERNAME, text.c_str());
  if (which == 2) curl_easy_setopt(easy_->curl, CURLOPT_PASSWORD, text.c_str());
}

void CCurlHttpChannel::Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s,
                               Preparer preparer, HeaderCallback on_header, DataCallback on_data,
                               CompletionCallback on_completion) {
  if (busy()) {
    ScheduleDelayedFailure(kBusy);
    return;
  }
  ++generation_;
  url_ = std::move(url);
  on_header_ = std::move(on_header);
  on_data_ = std::move(on_data);
  on_completion_ = std::move(on_completion);
  CURL* const easy = easy_->curl;
  // The preparer runs first, so that the options below overrule whatever it set.
  if (preparer) preparer(easy);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_timeout_s));
  if (total_timeout_s != 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(total_timeout_s));
  curl_easy_setopt(easy, CURLOPT_URL, url_.c_str());
  request_id_ = CCurlHttpRequestExe::Instance().AddRequest(std::shared_ptr<CURL>(easy_, easy), transfer_completion_);
  registered_ = request_id_ >= 1;
  if (!registered_) ScheduleDelayedFailure(kRefused);
}

void CCurlHttpChannel::ScheduleDelayedFailure(std::uint16_t internal_code) {
  internal_code_ = internal_code;
  const std::uint64_t serial = ++delayed_serial_;
  const JobId id = CDelayedExecutor::Instance().ScheduleAfterMs(kDelayedFailureMs, [this, serial] {
    std::erase_if(delayed_jobs_, [serial](const DelayedJob& job) { return job.serial == serial; });
    return OnDone(kNotStarted);
  });
  // A refused job never runs; the channel then stays busy, which no caller reaches.
  if (id != kRefusedJob) delayed_jobs_.push_back({serial, id});
}

void CCurlHttpChannel::CancelDelayedJobs() {
  for (const DelayedJob& job : std::exchange(delayed_jobs_, {})) CDelayedExecutor::Instance().Cancel(job.id);
}

void CCurlHttpChannel::Abort() {
  if (request_id_ >= 1) Reset();
  on_header_.clear();
  CancelDelayedJobs();
}

int CCurlHttpChannel::Resume() {
  curl_easy_pause(easy_->curl, CURLPAUSE_CONT);
  return 0;
}

bool CCurlHttpChannel::IsConnectionError(CURLcode code) const {
  switch (Low16(code)) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR: return true;
    default: return false;
  }
}

// Each data object is also kept with the handle, until the next one is made or the handle goes: a transfer
// may still read through it after its maker is gone (deleted inside one of libcurl's callbacks).
template <typename Data>
boost::shared_ptr<Data> CCurlHttpChannel::MakeRequestData() {
  auto data = boost::make_shared<Data>();
  easy_->request_data = data;
  return data;
}

boost::shared_ptr<IGetData> CCurlHttpChannel::CreateGetData() { return MakeRequestData<CCurlGetData>(); }
boost::shared_ptr<IPutData> CCurlHttpChannel::CreatePutData() { return MakeRequestData<CCurlPutData>(); }
boost::shared_ptr<IPostData> CCurlHttpChannel::CreatePostData() { return MakeRequestData<CCurlPostData>(); }

boost::shared_ptr<IHttpHeaders> CCurlHttpChannel::CreateHttpHeaders(const std::vector<std::string>& headers) {
  return boost::make_shared<CCurlHttpHeaders>(headers, [easy = easy_] { return easy->curl; });
}

bool CCurlHttpChannel::OnDone(CURLcode code) {
  body_.push_back('\0');  // the body is a terminated string; the lengths below count the 0
  if (code != CURLE_OK) {
    if (!on_completion_) return ResetAndReturn(false);
    const std::uint16_t reported = code == kNotStarted ? internal_code_ : Low16(code);
    return ReportFailure(reported, true, code == CURLE_RECV_ERROR);
  }
  if (IsAccepted(http_status_)) return DeliverBody();
  if (!on_completion_) return ResetAndReturn(false);
  return ReportFailure(http_status_, true, false);
}

bool CCurlHttpChannel::IsAccepted(std::uint16_t status) const {
  return status == 200 || status == 204 || std::ranges::find(accepted_codes_, status) != accepted_codes_.end();
}

// After a callback the channel is reset, unless the callback deleted it (nothing of it may be touched then),
// or aborted and started a new request, which is not the one that ended.
bool CCurlHttpChannel::DeliverBody() {
  NoteFirstCompletion();
  if (!on_data_) return ResetAndReturn(false);
  // Locals: the callback may delete the channel.
  const std::vector<char> body = std::move(body_);
  const DataCallback on_data = on_data_;
  const std::weak_ptr<char> alive = alive_;
  const std::uint64_t generation = generation_;
  const bool result = on_data(body.data(), body.size());
  if (!alive.expired() && generation_ == generation) Reset();
  return result;
}

bool CCurlHttpChannel::ReportFailure(std::uint16_t code, bool body_as_text, bool force_true) {
  const std::vector<char> body = std::move(body_);
  const std::string error = easy_->error;
  // The body is the text, unless nothing was received and libcurl said why.
  const bool use_body = body_as_text && !(body.size() <= 1 && !error.empty());
  const CompletionCallback on_completion = on_completion_;
  const std::weak_ptr<char> alive = alive_;
  const std::uint64_t generation = generation_;
  const bool result =
      use_body ? on_completion(code, body.data(), body.size()) : on_completion(code, error.c_str(), error.size());
  if (!alive.expired() && generation_ == generation) Reset();
  return force_true || result;
}

bool CCurlHttpChannel::ResetAndReturn(bool result) {
  Reset();
  return result;
}

void CCurlHttpChannel::NoteFirstCompletion() {
  if (local_address_.empty()) {
    const char* local = nullptr;
    if (curl_easy_getinfo(easy_->curl, CURLINFO_LOCAL_IP, &local) == CURLE_OK && local != nullptr)
      local_address_ = local;
  }
  if (redirected_ == kRedirectedUnknown) {
    const char* effective = nullptr;
    curl_easy_getinfo(easy_->curl, CURLINFO_EFFECTIVE_URL, &effective);
    redirected_ = effective != nullptr && url_ != effective ? kRedirectedYes : 0;
  }
}

void CCurlHttpChannel::DropTransfer() {
  if (!std::exchange(registered_, false)) return;
  try {
    CCurlHttpRequestExe::Instance().Remove(request_id_);
  } catch (const std::exception&) {
    // No executor (or one of another class): it holds no transfer of ours.
  }
}

void CCurlHttpChannel::Reset() {
  // A delayed failure that ends a request still under way takes that transfer off the executor too, so that
  // nothing of it calls back into the channel any more.
  DropTransfer();
  url_.clear();
  request_id_ = 0;
  on_data_.clear();
  on_completion_.clear();
  body_.clear();
  http_status_ = 0;
}

std::size_t CCurlHttpChannel::CollectBody(char* data, std::size_t size, std::size_t count, void* handle) {
  const std::size_t n = size * count;
  CCurlHttpChannel* self = static_cast<EasyHandle*>(handle)->owner;
  if (self == nullptr) return n;
  return Guarded(n, [&] { self->body_.insert(self->body_.end(), data, data + n); });
}

std::size_t CCurlHttpChannel::StreamChunk(char* data, std::size_t size, std::size_t count, void* handle) {
  const std::size_t n = size * count;
  CCurlHttpChannel* self = static_cast<EasyHandle*>(handle)->owner;
  if (self == nullptr || !self->on_data_) return n;
  return Guarded(n, [&] {
    const DataCallback on_data = self->on_data_;  // the callback may delete the channel
    on_data(data, n);
  });
}

std::size_t CCurlHttpChannel::HeaderLine(char* data, std::size_t size, std::size_t count, void* handle) {
  const std::size_t n = size * count;
  CCurlHttpChannel* self = static_cast<EasyHandle*>(handle)->owner;
  if (self == nullptr) return n;
  // "HTTP/1.1 200 OK": the three characters after "HTTP/x.y ". An RTSP status line leaves the status alone.
  if (n >= kStatusLineMin && std::string_view(data, n).starts_with("HTTP/")) {
    const char digits[4] = {data[kStatusCodeAt], data[kStatusCodeAt + 1], data[kStatusCodeAt + 2], '\0'};
    self->http_status_ = Low16(std::strtol(digits, nullptr, 10));
  }
  if (!self->on_header_) return n;
  return Guarded(n, [&] {
    const HeaderCallback on_header = self->on_header_;
    on_header(data, n);
  });
}

}  // namespace ipcam
