// The request executor on libcurl's multi interface (the loop's contract is in http_request_executor.h).
//
// A curl channel hands over a prepared easy handle and a completion and gets a request id: the slot index + 1
// in a table that starts at 64 slots when the first request arrives and grows 16 slots at a time up to its
// limit (4096); slots are reused lowest first and the table never shrinks.
//
// Transfers are driven by curl_multi_socket_action, so that libcurl reports every socket it waits on through
// its socket callback, whatever the descriptor's number (curl_multi_fdset leaves out descriptors that a plain
// fd_set cannot hold). Perform polls those sockets without waiting, hands the ready ones to libcurl, and then
// posts one scheduler job per finished transfer; the completion runs in that job, outside libcurl, after the
// request has left the table and its easy handle the multi handle. FdSet adds the sockets as libcurl asks
// (read, write or both) and, while libcurl has a timer running, a timer descriptor that turns readable when
// libcurl wants to be called, so the loop's select never sleeps past it.
//
// A channel may start or abort a request from inside one of its libcurl callbacks (header, data, read). The
// multi handle refuses to be changed there, so the executor attaches or detaches such a request's easy handle
// as soon as libcurl has returned, within the same Perform.
//
// Single-threaded: every operation, every completion and every libcurl callback runs on the loop thread.
#ifndef CORVANE_FRAMEWORK_EXECUTOR_CURL_REQUEST_EXECUTOR_H_
#define CORVANE_FRAMEWORK_EXECUTOR_CURL_REQUEST_EXECUTOR_H_

#include <curl/curl.h>
#include <poll.h>

#include <boost/function.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "framework/executor/http_request_executor.h"
#include "framework/executor/network_channel.h"
#include "framework/executor/wake_timer.h"
#include "framework/scheduler/delayed_execution.h"

namespace ipcam {

// A request's id: the table slot + 1.
using RequestId = std::int32_t;
inline constexpr RequestId kRefusedRequest = -1;

// Called with the transfer's result once it has finished; what it returns feeds the loop's change flag.
using TransferCompletion = boost::function<bool(CURLcode)>;

class CCurlHttpRequestExe : public IHttpRequestExecutor {
 public:
  // The manager's executor (GetRequestExecutor). Throws std::bad_cast when that is of another class.
  static CCurlHttpRequestExe& Instance();

  // Completions are posted to the given scheduler.
  CCurlHttpRequestExe();
  explicit CCurlHttpRequestExe(IDelayedExecution& scheduler);
  // Detaches every remaining transfer; no completion runs.
  ~CCurlHttpRequestExe() override;
  CCurlHttpRequestExe(const CCurlHttpRequestExe&) = delete;
  CCurlHttpRequestExe& operator=(const CCurlHttpRequestExe&) = delete;

  bool Perform() override;
  int FdSet(fd_set* read, fd_set* write, fd_set* except) override;
  // The first table gets max(initial_size, 16) slots; a table that exists keeps its size.
  void SetLimits(std::uint64_t initial_size, std::uint64_t limit) override;
  ExecutorStatistics GetStatistics() override;

  // Shares the easy handle until the request completes or is removed. kRefusedRequest when the table is at
  // its limit, or when libcurl will not take the handle (then nothing is kept).
  RequestId AddRequest(std::shared_ptr<CURL> easy, TransferCompletion completion);
  // The same for a channel that names its own easy handle; kRefusedRequest when its handle is not a CURL*.
  RequestId AddRequestAny(std::shared_ptr<INetworkChannel> channel);
  // Whether the request with this id was added for this channel.
  bool HoldsChannel(RequestId id, const INetworkChannel* channel) const;
  // Forgets a request without completing it; an unknown or stale id is ignored.
  void Remove(RequestId id);

 private:
  struct Request;
  using Slot = std::unique_ptr<Request>;

  RequestId Add(std::shared_ptr<CURL> easy, TransferCompletion completion, std::shared_ptr<INetworkChannel> channel);
  bool StartMulti();
  bool Attach(Request& request);
  void Detach(Slot request);
  CURLMcode DriveTransfers();
  void SettleDeferred();
  void PostFinished();
  void PostCompletion(CURL* easy, std::uint64_t serial, CURLcode code);
  bool Complete(CURL* easy, std::uint64_t serial, CURLcode code);
  void ReportError(const char* what);

  static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* executor, void* socket_data);
  static int OnTimer(CURLM* multi, long timeout_ms, void* executor);

  IDelayedExecution& scheduler_;
  std::shared_ptr<CURLM> multi_;
  std::vector<Slot> table_;
  std::uint64_t initial_size_ = 64;
  std::uint64_t limit_ = 4096;
  std::uint64_t active_ = 0;
  std::uint64_t max_active_ = 0;

  // What libcurl waits for on each socket: CURL_POLL_IN, CURL_POLL_OUT or CURL_POLL_INOUT.
  std::map<curl_socket_t, int> sockets_;
  // The sockets as DriveTransfers polls them, kept from pass to pass so that a pass allocates nothing.
  std::vector<pollfd> polled_;
  std::optional<WakeTimer> timer_;
  // Set while libcurl runs on our behalf, when the multi handle must not be changed.
  bool in_libcurl_ = false;
  bool attach_deferred_ = false;
  std::vector<Slot> detach_deferred_;
  // Tells a finished transfer's job from a later request on the same easy handle.
  std::uint64_t last_serial_ = 0;
  // Lets a posted completion job that outlives the executor do nothing.
  std::shared_ptr<CCurlHttpRequestExe*> alive_;
};

}  // namespace ipcam

#endif  // CORVANE_FRAMEWORK_EXECUTOR_CURL_REQUEST_EXECUTOR_H_
