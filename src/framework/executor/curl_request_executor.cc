#include "framework/executor/curl_request_executor.h"

#include <poll.h>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "framework/scheduler/delayed_executor.h"
#include "platform/select/select_sets.h"

namespace ipcam {
namespace {

constexpr std::uint64_t kGrowthStep = 16;
constexpr std::uint64_t kSmallestInitialSize = 16;

short PollEvents(int what) {
  short events = 0;
  if (what & CURL_POLL_IN) events |= POLLIN;
  if (what & CURL_POLL_OUT) events |= POLLOUT;
  return events;
}

int Readiness(short revents) {
  int bits = 0;
  if (revents & (POLLIN | POLLHUP)) bits |= CURL_CSELECT_IN;
  if (revents & POLLOUT) bits |= CURL_CSELECT_OUT;
  if (revents & POLLERR) bits |= CURL_CSELECT_ERR;
  return bits;
}

}  // namespace

// One registered transfer. Destroying it detaches its easy handle from the multi handle; it never completes.
struct CCurlHttpRequestExe::Request {
  Request(std::shared_ptr<CURL> easy_handle, std::shared_ptr<CURLM> multi_handle, TransferCompletion on_done,
          std::shared_ptr<INetworkChannel> owner, std::uint64_t number)
      : easy(std::move(easy_handle)),
        multi(std::move(multi_handle)),
        completion(std::move(on_done)),
        channel(std::move(owner)),
        serial(number) {}
  ~Request() {
    if (attached) curl_multi_remove_handle(multi.get(), easy.get());
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  std::shared_ptr<CURL> easy;
  std::shared_ptr<CURLM> multi;
  TransferCompletion completion;
  std::shared_ptr<INetworkChannel> channel;  // only for AddRequestAny
  std::uint64_t serial;
  bool attached = false;
  bool attach_pending = false;  // added while libcurl was running
};

void CreateHttpRequestExecutor(std::unique_ptr<IHttpRequestExecutor>& owner, const std::string& /*type_name*/) {
  owner = std::make_unique<CCurlHttpRequestExe>();
}

CCurlHttpRequestExe::CCurlHttpRequestExe() : CCurlHttpRequestExe(CDelayedExecutor::Instance()) {}

CCurlHttpRequestExe::CCurlHttpRequestExe(IDelayedExecution& scheduler)
    : scheduler_(scheduler), alive_(std::make_shared<CCurlHttpRequestExe*>(this)) {}

CCurlHttpRequestExe::~CCurlHttpRequestExe() {
  std::vector<Slot> remaining = std::move(table_);
  table_.clear();
  remaining.clear();
  detach_deferred_.clear();
  if (multi_) {
    // The records are gone; whatever the cleanup of the multi handle reports has no one to go to.
    curl_multi_setopt(multi_.get(), CURLMOPT_SOCKETFUNCTION, static_cast<curl_socket_callback>(nullptr));
    curl_multi_setopt(multi_.get(), CURLMOPT_TIMERFUNCTION, static_cast<curl_multi_timer_callback>(nullptr));
  }
}

RequestId CCurlHttpRequestExe::AddRequest(std::shared_ptr<CURL> easy, TransferCompletion completion) {
  return Add(std::move(easy), std::move(completion), nullptr);
}

RequestId CCurlHttpRequestExe::AddRequestAny(std::shared_ptr<INetworkChannel> channel) {
  if (!channel) return kRefusedRequest;
  const boost::any handle = channel->TransferHandle();
  CURL* const* easy = boost::any_cast<CURL*>(&handle);
  if (easy == nullptr || *easy == nullptr) return kRefusedRequest;
  // The channel owns its handle; sharing the channel keeps the handle alive.
  std::shared_ptr<CURL> shared_easy(channel, *easy);
  TransferCompletion completion = [channel](CURLcode code) { return !channel->OnTransferDone(boost::any(code)); };
  return Add(std::move(shared_easy), std::move(completion), std::move(channel));
}

RequestId CCurlHttpRequestExe::Add(std::shared_ptr<CURL> easy, TransferCompletion completion,
                                   std::shared_ptr<INetworkChannel> channel) {
  if (!easy) return kRefusedRequest;
  if (!multi_ && !StartMulti()) return kRefusedRequest;
  if (table_.empty() && initial_size_ != 0) table_.resize(initial_size_);
  std::size_t slot = std::find(table_.begin(), table_.end(), nullptr) - table_.begin();
  if (slot == table_.size()) {
    if (limit_ <= table_.size()) return kRefusedRequest;
    table_.resize(std::min<std::uint64_t>(table_.size() + kGrowthStep, limit_));
  }
  auto request =
      std::make_unique<Request>(std::move(easy), multi_, std::move(completion), std::move(channel), ++last_serial_);
  if (!Attach(*request)) return kRefusedRequest;
  table_[slot] = std::move(request);
  ++active_;
  max_active_ = std::max(max_active_, active_);
  return static_cast<RequestId>(slot + 1);
}

bool CCurlHttpRequestExe::HoldsChannel(RequestId id, const INetworkChannel* channel) const {
  if (channel == nullptr || id < 1 || static_cast<std::size_t>(id - 1) >= table_.size()) return false;
  const Slot& request = table_[id - 1];
  return request && request->channel.get() == channel;
}

void CCurlHttpRequestExe::Remove(RequestId id) {
  if (id < 1 || static_cast<std::size_t>(id - 1) >= table_.size() || !table_[id - 1]) return;
  --active_;
  Detach(std::move(table_[id - 1]));
}

bool CCurlHttpRequestExe::StartMulti() {
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) return false;
  multi_.reset(multi, curl_multi_cleanup);
  curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CCurlHttpRequestExe::OnSocket);
  curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
  curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CCurlHttpRequestExe::OnTimer);
  curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
  timer_.emplace();
  return true;
}

bool CCurlHttpRequestExe::Attach(Request& request) {
  if (in_libcurl_) {
    request.attach_pending = true;
    attach_deferred_ = true;
    return true;
  }
  request.attached = curl_multi_add_handle(multi_.get(), request.easy.get()) == CURLM_OK;
  return request.attached;
}

void CCurlHttpRequestExe::Detach(Slot request) {
  if (in_libcurl_ && request->attached) detach_deferred_.push_back(std::move(request));
  // Otherwise the record goes here, taking its easy handle off the multi handle.
}

bool CCurlHttpRequestExe::Perform() {
  if (!multi_ || active_ == 0) return false;
  const CURLMcode driven = DriveTransfers();
  SettleDeferred();
  if (driven == CURLM_OK) PostFinished();
  return false;
}

CURLMcode CCurlHttpRequestExe::DriveTransfers() {
  // libcurl takes no call from inside its own callbacks, and polled_ is in use until they return.
  if (in_libcurl_) return CURLM_RECURSIVE_API_CALL;
  polled_.clear();
  for (const auto& [socket, what] : sockets_) polled_.push_back({socket, PollEvents(what), 0});
  // A poll that fails (a signal) finds nothing ready; the next pass looks again.
  if (!polled_.empty() && poll(polled_.data(), polled_.size(), 0) < 0) polled_.clear();
  const bool timer_due = !timer_->valid() || timer_->Drain();

  in_libcurl_ = true;
  CURLMcode result = CURLM_OK;
  int running = 0;
  for (const pollfd& socket : polled_) {
    // An earlier action may have made libcurl let go of this socket.
    if (Readiness(socket.revents) == 0 || !sockets_.contains(socket.fd)) continue;
    const CURLMcode code = curl_multi_socket_action(multi_.get(), socket.fd, Readiness(socket.revents), &running);
    if (result == CURLM_OK) result = code;
  }
  if (timer_due) {
    const CURLMcode code = curl_multi_socket_action(multi_.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    if (result == CURLM_OK) result = code;
  }
  in_libcurl_ = false;
  return result;
}

void CCurlHttpRequestExe::SettleDeferred() {
  // Detaching comes first: a channel that aborted and started again inside a callback reuses its easy handle.
  std::vector<Slot> detached = std::move(detach_deferred_);
  detach_deferred_.clear();
  detached.clear();
  if (!std::exchange(attach_deferred_, false)) return;
  for (const Slot& request : table_) {
    if (!request || !request->attach_pending) continue;
    request->attach_pending = false;
    // A request libcurl will not take can never finish by itself: it fails at once instead.
    if (!Attach(*request)) PostCompletion(request->easy.get(), request->serial, CURLE_FAILED_INIT);
  }
}

void CCurlHttpRequestExe::PostFinished() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    CURL* easy = message->easy_handle;
    auto request = std::find_if(table_.begin(), table_.end(),
                                [easy](const Slot& r) { return r && r->attached && r->easy.get() == easy; });
    if (request != table_.end()) PostCompletion(easy, (*request)->serial, message->data.result);
  }
}

void CCurlHttpRequestExe::PostCompletion(CURL* easy, std::uint64_t serial, CURLcode code) {
  std::weak_ptr<CCurlHttpRequestExe*> alive = alive_;
  scheduler_.Post([alive, easy, serial, code]() {
    const std::shared_ptr<CCurlHttpRequestExe*> executor = alive.lock();
    return executor && (*executor)->Complete(easy, serial, code);
  });
}

bool CCurlHttpRequestExe::Complete(CURL* easy, std::uint64_t serial, CURLcode code) {
  try {
    auto request = std::find_if(table_.begin(), table_.end(),
                                [&](const Slot& r) { return r && r->easy.get() == easy && r->serial == serial; });
    if (request == table_.end()) return false;
    TransferCompletion completion = std::move((*request)->completion);
    Detach(std::move(*request));
    --active_;
    return completion(code);
  } catch (const std::exception& error) {
    ReportError(error.what());
    return false;
  }
}

void CCurlHttpRequestExe::ReportError(const char* what) {
  if (!error_reporter) return;
  const std::string text = std::string("Error '") + what + "' processing HTTP response.";
  error_reporter(text.c_str());
}

int CCurlHttpRequestExe::FdSet(fd_set* read, fd_set* write, fd_set* /*except*/) {
  if (!multi_ || active_ == 0) return -1;
  int highest = -1;
  for (const auto& [socket, what] : sockets_) {
    const bool reads = (what & CURL_POLL_IN) && corvane::FdAdd(socket, read);
    const bool writes = (what & CURL_POLL_OUT) && corvane::FdAdd(socket, write);
    if (reads || writes) highest = std::max(highest, socket);
  }
  if (timer_->armed() && corvane::FdAdd(timer_->fd(), read)) highest = std::max(highest, timer_->fd());
  return highest;
}

void CCurlHttpRequestExe::SetLimits(std::uint64_t initial_size, std::uint64_t limit) {
  initial_size_ = std::max(initial_size, kSmallestInitialSize);
  limit_ = limit;
}

ExecutorStatistics CCurlHttpRequestExe::GetStatistics() {
  const auto size = static_cast<std::uint32_t>(table_.size());
  ExecutorStatistics statistics{
      .active = static_cast<std::uint32_t>(active_),
      .max_active = static_cast<std::uint32_t>(max_active_),
      .in_use = 0,
      .low = size,
      .high = 0,
      .size = size,
      .limit = static_cast<std::uint32_t>(limit_),
  };
  for (std::uint32_t slot = 0; slot < size; ++slot) {
    if (!table_[slot]) continue;
    ++statistics.in_use;
    statistics.low = std::min(statistics.low, slot);
    statistics.high = slot;
  }
  return statistics;
}

int CCurlHttpRequestExe::OnSocket(CURL* /*easy*/, curl_socket_t socket, int what, void* executor,
                                  void* /*socket_data*/) {
  auto& self = *static_cast<CCurlHttpRequestExe*>(executor);
  if (what == CURL_POLL_REMOVE) {
    self.sockets_.erase(socket);
  } else {
    self.sockets_[socket] = what;
  }
  return 0;
}

int CCurlHttpRequestExe::OnTimer(CURLM* /*multi*/, long timeout_ms, void* executor) {
  WakeTimer& timer = *static_cast<CCurlHttpRequestExe*>(executor)->timer_;
  if (timeout_ms < 0) {
    timer.Disarm();
  } else {
    timer.Arm(timeout_ms);
  }
  return 0;
}

}  // namespace ipcam
