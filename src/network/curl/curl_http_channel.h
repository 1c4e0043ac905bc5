// The channel kinds on libcurl (the contract is in http_channel.h).
//
// CCurlHttpChannel ("cURL") collects the body and hands it over whole, with a 0 byte appended, once the
// transfer is done. CCurlContinuousChannel ("CurlContinuous") and CCurlContinuousChannelEx
// ("CurlContinuousEx") hand every chunk to the data callback as it arrives and keep nothing; their last data
// call is a single 0 byte. The continuous kind switches the total time-out off. The Ex kind reports failures
// with libcurl's error text, and a request that could not be started with 102.
//
// What libcurl is given to call back with (the write, header and error-buffer pointers, and the data object
// made last) lives as long as the easy handle, which the executor may hold a little longer than the channel:
// a channel deleted inside one of libcurl's callbacks is detached only once libcurl has returned. Until then
// its callbacks find no channel and do nothing.
#ifndef CORVANE_NETWORK_CURL_CURL_HTTP_CHANNEL_H_
#define CORVANE_NETWORK_CURL_CURL_HTTP_CHANNEL_H_

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/executor/curl_request_executor.h"
#include "framework/scheduler/delayed_execution.h"
#include "network/curl/http_channel.h"

namespace ipcam {

// The statuses that "AcceptHttpCode=N" entries of an options text add, in order, duplicates kept.
std::vector<std::uint16_t> ParseAcceptedCodes(const std::string& options);

class CCurlHttpChannel : public IHttpChannel {
 public:
  // How long a request that cannot be started waits before it fails.
  static constexpr std::uint32_t kDelayedFailureMs = 10000;
  // The code a delayed failure hands to OnDone.
  static constexpr CURLcode kNotStarted = static_cast<CURLcode>(102);
  static constexpr std::uint16_t kBusy = 103;
  static constexpr std::uint16_t kRefused = 104;

  CCurlHttpChannel(const HttpCredentials& credentials, std::int32_t auth_choice, bool verify_tls,
                   const std::string& options);
  ~CCurlHttpChannel() override;
  CCurlHttpChannel(const CCurlHttpChannel&) = delete;
  CCurlHttpChannel& operator=(const CCurlHttpChannel&) = delete;

  void SetReuse(std::int32_t option, std::int32_t value) override;
  void SetCredential(std::int32_t which, const std::string& text) override;
  void Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s, Preparer preparer,
               HeaderCallback on_header, DataCallback on_data, CompletionCallback on_completion) override;
  void Abort() override;
  std::size_t PauseCode() const override { return CURL_READFUNC_PAUSE; }
  int Resume() override;
  std::string LocalAddress() const override { return local_address_; }
  bool WasRedirected() const override { return redirected_ == kRedirectedYes; }
  bool IsConnectionError(CURLcode code) const override;
  boost::shared_ptr<IGetData> CreateGetData() override;
  boost::shared_ptr<IPutData> CreatePutData() override;
  boost::shared_ptr<IPostData> CreatePostData() override;
  boost::shared_ptr<IHttpHeaders> CreateHttpHeaders(const std::vector<std::string>& headers) override;
  bool OnDone(CURLcode code) override;

  CURL* easy() const;
  // Busy: a request is under way, or waits for its delayed failure.
  bool busy() const { return !url_.empty() || request_id_ >= 1; }
  std::int32_t request_id() const { return request_id_; }
  std::uint16_t http_status() const { return http_status_; }
  std::uint16_t internal_code() const { return internal_code_; }
  const std::vector<std::uint16_t>& accepted_codes() const { return accepted_codes_; }
  std::size_t delayed_jobs() const { return delayed_jobs_.size(); }

 protected:
  // Received chunks go to the data callback instead of the body.
  void StreamChunks();
  // The two ends of a request shared by both OnDone variants. Each calls at most one callback and resets the
  // channel after it, unless the callback deleted the channel.
  bool DeliverBody();
  bool ReportFailure(std::uint16_t code, bool body_as_text, bool force_true);
  bool ResetAndReturn(bool result);
  bool IsAccepted(std::uint16_t status) const;

  std::vector<char> body_;
  CompletionCallback on_completion_;
  DataCallback on_data_;
  std::uint16_t http_status_ = 0;
  std::uint16_t internal_code_ = 65535;

 private:
  static constexpr std::uint8_t kRedirectedUnknown = 0xFF;
  static constexpr std::uint8_t kRedirectedYes = 1;

  struct EasyHandle;
  struct DelayedJob {
    std::uint64_t serial;
    JobId id;
  };

  static std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* handle);
  static std::size_t StreamChunk(char* data, std::size_t size, std::size_t count, void* handle);
  static std::size_t HeaderLine(char* data, std::size_t size, std::size_t count, void* handle);

  template <typename Data>
  boost::shared_ptr<Data> MakeRequestData();
  void ScheduleDelayedFailure(std::uint16_t internal_code);
  void CancelDelayedJobs();
  void NoteFirstCompletion();
  // Takes a transfer that is still registered off the executor.
  void DropTransfer();
  void Reset();

  std::shared_ptr<EasyHandle> easy_;
  std::string local_address_;
  std::uint8_t redirected_ = kRedirectedUnknown;
  std::string url_;
  std::int32_t request_id_ = 0;
  // Whether the executor still holds the transfer of request_id_ (it lets go before the completion runs).
  bool registered_ = false;
  std::vector<std::uint16_t> accepted_codes_;
  // Every delayed failure still waiting, oldest first: a later one does not cancel an earlier one.
  std::vector<DelayedJob> delayed_jobs_;
  std::uint64_t delayed_serial_ = 0;
  // Counts the requests started, so that the end of one does not reset the next.
  std::uint64_t generation_ = 0;
  HeaderCallback on_header_;
  TransferCompletion transfer_completion_;
  // Lets a callback's caller see that the callback deleted the channel.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

class CCurlContinuousChannel : public CCurlHttpChannel {
 public:
  CCurlContinuousChannel(const HttpCredentials& credentials, std::int32_t auth_choice, bool verify_tls);
  // The base's request, then no total time-out.
  void Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s, Preparer preparer,
               HeaderCallback on_header, DataCallback on_data, CompletionCallback on_completion) override;
};

class CCurlContinuousChannelEx : public CCurlHttpChannel {
 public:
  CCurlContinuousChannelEx(const HttpCredentials& credentials, std::int32_t auth_choice, bool verify_tls);
  // Failures carry libcurl's error text; a request that could not be started reports 102.
  bool OnDone(CURLcode code) override;
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_CURL_CURL_HTTP_CHANNEL_H_
