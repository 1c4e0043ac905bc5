// An HTTP channel that records what the tunnel halves ask of it and lets the test play libcurl: the test
// calls the handlers that the last Request stored.
#ifndef CORVANE_TESTS_NETWORK_TUNNEL_FAKE_HTTP_CHANNEL_H_
#define CORVANE_TESTS_NETWORK_TUNNEL_FAKE_HTTP_CHANNEL_H_

#include <string>
#include <vector>

#include "network/curl/http_channel.h"
#include "network/curl/request_data.h"

namespace corvane::test {

// Nothing here reaches the network. Request only files its arguments away, reuse and credential
// settings are dropped, and the queries give fixed answers. The Create functions hand back null
// pointers, so this channel suits code that streams a response, not code that builds headers or a
// body through it.
class FakeHttpChannel : public ipcam::IHttpChannel {
 public:
  struct Requested {
    std::string url;
    std::int32_t connect_timeout_s;
    std::int32_t total_timeout_s;
    ipcam::Preparer preparer;
    ipcam::HeaderCallback on_header;
    ipcam::DataCallback on_data;
    ipcam::CompletionCallback on_completion;
  };

  void SetReuse(std::int32_t, std::int32_t) override {}
  void SetCredential(std::int32_t, const std::string&) override {}
  // Each call appends, so requests.size() counts the starts and requests[0] stays the first one. A
  // further call may move the vector's storage, so a reference to an entry holds only until the
  // next Request.
  void Request(std::string url, std::int32_t connect_timeout_s, std::int32_t total_timeout_s, ipcam::Preparer preparer,
               ipcam::HeaderCallback on_header, ipcam::DataCallback on_data,
               ipcam::CompletionCallback on_completion) override {
    requests.push_back({std::move(url), connect_timeout_s, total_timeout_s, std::move(preparer), std::move(on_header),
                        std::move(on_data), std::move(on_completion)});
  }
  void Abort() override { ++aborts; }
  // libcurl's real pause constant, so code that compares or returns it behaves as it would with a
  // live transfer.
  std::size_t PauseCode() const override { return CURL_READFUNC_PAUSE; }
  int Resume() override { return 0; }
  std::string LocalAddress() const override { return {}; }
  bool WasRedirected() const override { return false; }
  bool IsConnectionError(CURLcode) const override { return false; }
  boost::shared_ptr<ipcam::IGetData> CreateGetData() override { return nullptr; }
  boost::shared_ptr<ipcam::IPutData> CreatePutData() override { return nullptr; }
  boost::shared_ptr<ipcam::IPostData> CreatePostData() override { return nullptr; }
  boost::shared_ptr<ipcam::IHttpHeaders> CreateHttpHeaders(const std::vector<std::string>&) override { return nullptr; }
  bool OnDone(CURLcode) override { return false; }

  // Header lines as libcurl delivers them to the last request.
  void Lines(const std::vector<std::string>& lines) const {
    // A Request must have come first, since back() on an empty vector is undefined. The size
    // passed includes the line's CR LF, and later lines follow whatever the handler made of the
    // earlier ones.
    for (const std::string& line : lines) requests.back().on_header(line.data(), line.size());
  }

  std::vector<Requested> requests;
  int aborts = 0;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_NETWORK_TUNNEL_FAKE_HTTP_CHANNEL_H_
