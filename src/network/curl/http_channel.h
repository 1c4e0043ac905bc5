// An HTTP channel: one libcurl easy handle that runs one request at a time through the request executor.
//
// The caller gives each request a URL, a connect and a total time-out (seconds; a total of 0 leaves the
// handle's own, none on a fresh handle), a preparer that sets the method and body options on the handle, and
// three callbacks: one per received header line, one for the body (or, on the streaming kinds, for every
// chunk as it arrives) and one for failures. The transfer runs in the processing loop; once libcurl reports
// it finished, the executor's posted job calls OnDone, which hands the outcome to exactly one callback and
// returns the channel to idle. A request that cannot be started (the channel is busy, or the executor's
// table is full) is not refused at once: it fails 10 s later through a scheduler job, with a code of its own
// (103 busy, 104 table full; 102 on the "CurlContinuousEx" kind).
//
// A callback may start a request on the same channel (it finds the channel busy: the reset follows the
// callback), abort it, or delete it. Nothing the channel handed to the executor or the scheduler outlives it:
// its destructor removes its transfer and cancels its delayed jobs. Loop thread only.
#ifndef CORVANE_NETWORK_CURL_HTTP_CHANNEL_H_
#define CORVANE_NETWORK_CURL_HTTP_CHANNEL_H_

#include <curl/curl.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "network/curl/request_data.h"

namespace ipcam {

// Sets the method and body options on the easy handle; runs inside Request, before the time-outs and the URL.
using Preparer = boost::function<void(void* easy)>;
// One received header line, CR LF included. The result is ignored.
using HeaderCallback = boost::function<bool(const char* line, std::size_t length)>;
// The body, or one received chunk. Its result is the completion job's result for the last call.
using DataCallback = boost::function<bool(const char* data, std::size_t length)>;
// A failure: a libcurl code, an HTTP status that is not accepted, or 102, 103 or 104 (not started).
using CompletionCallback = boost::function<bool(std::uint16_t code, const char* text, std::size_t length)>;

struct HttpCredentials {
  std::string user;
  std::string password;
};

// The authentication choices of CreateHttpChannel.
inline constexpr std::int32_t kAuthBasic = 1;
inline constexpr std::int32_t kAuthDigest = 2;
inline constexpr std::int32_t kAuthAny = 3;  // any other value means the same

class IHttpChannel {
 public:
  virtual ~IHttpChannel() = default;
  // Option 0: value 0 forbids reusing a connection (CURLOPT_FRESH_CONNECT), any other value allows it.
  virtual void SetReuse(std::int32_t option, std::int32_t value) = 0;
  // 1: the user name, 2: the password. They go to libcurl only.
  virtual void SetCredential(std::int32_t which, const std::string& text) = 0;
  virtual void Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s, Preparer preparer,
                       HeaderCallback on_header, DataCallback on_data, CompletionCallback on_completion) = 0;
  // Stops the request under way and cancels a delayed failure; no callback is called.
  virtual void Abort() = 0;
  // What a read or write function returns to pause the transfer (CURL_READFUNC_PAUSE).
  virtual std::size_t PauseCode() const = 0;
  // Continues a paused transfer; 0.
  virtual int Resume() = 0;
  // The local address of the first accepted transfer; empty before it.
  virtual std::string LocalAddress() const = 0;
  // Whether the first accepted transfer ended at another URL than it asked for.
  virtual bool WasRedirected() const = 0;
  // A failure to reach the peer: could not connect (7), timed out (28), TLS handshake failed (35).
  virtual bool IsConnectionError(CURLcode code) const = 0;
  virtual boost::shared_ptr<IGetData> CreateGetData() = 0;
  virtual boost::shared_ptr<IPutData> CreatePutData() = 0;
  virtual boost::shared_ptr<IPostData> CreatePostData() = 0;
  // A header object that applies the texts to this channel's handle.
  virtual boost::shared_ptr<IHttpHeaders> CreateHttpHeaders(const std::vector<std::string>& headers) = 0;
  // The end of a request: called by the executor's completion job and by the channel's delayed job only.
  virtual bool OnDone(CURLcode code) = 0;
};

// A new channel of the kind "cURL" (collects the body), "CurlContinuous" or "CurlContinuousEx" (stream every
// chunk), compared exactly. The options text is read by "cURL" only: every "AcceptHttpCode=N" adds N (100 to
// 599) to the statuses accepted besides 200 and 204. TLS peers are verified when verify_tls is set. Any
// other type name throws std::invalid_argument.
std::unique_ptr<IHttpChannel> CreateHttpChannel(const std::string& type_name, const HttpCredentials& credentials,
                                                std::int32_t auth_choice, bool verify_tls, const std::string& options);

}  // namespace ipcam

#endif  // CORVANE_NETWORK_CURL_HTTP_CHANNEL_H_
