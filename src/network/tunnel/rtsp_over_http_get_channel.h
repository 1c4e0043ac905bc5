// The GET half of an RTSP-over-HTTP tunnel: one long GET whose response body carries everything the camera
// sends (RTSP responses, interleaved RTP and RTCP).
//
// It knows nothing of RTSP. Its owner supplies the URL, a libcurl set-up hook (run inside each request,
// before the channel's own time-outs and URL), and callbacks: the parsed head of every response (libcurl
// passes the heads of all responses of a transfer, so an authenticated retry gives two), the body bytes, and
// the end of the transfer when it is not 200. The HTTP channel is the owner's: it must outlive this object,
// whose destruction aborts the GET and reports (0, "closed"). Loop thread only.
#ifndef CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_GET_CHANNEL_H_
#define CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_GET_CHANNEL_H_

#include <boost/function.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "network/curl/http_channel.h"
#include "network/tunnel/response_status.h"

namespace ipcam {

// A response head: each key as it came (letter case kept), the first line with a key wins, values trimmed.
using HeaderMap = std::map<std::string, std::string>;
// An end report: a libcurl code or an HTTP status, with its text.
using TunnelStatusCallback = boost::function<void(int code, const char* text, std::size_t length)>;

class CRtspOverHttpGetChannel {
 public:
  using ResponseCallback = boost::function<bool(const ResponseStatus& status, const HeaderMap& headers)>;
  using PrepareCallback = boost::function<void(void* easy)>;

  // The connect time-out of the GET, in seconds; it has no total time-out.
  static constexpr std::int32_t kConnectTimeoutS = 9;
  // A head with more distinct keys than this keeps the first ones.
  static constexpr std::size_t kMaxHeaders = 256;

  static std::unique_ptr<CRtspOverHttpGetChannel> Create(std::string url, ResponseCallback on_response,
                                                         DataCallback on_data, PrepareCallback prepare,
                                                         IHttpChannel* channel, TunnelStatusCallback on_status);
  CRtspOverHttpGetChannel(std::string url, ResponseCallback on_response, DataCallback on_data, PrepareCallback prepare,
                          IHttpChannel* channel, TunnelStatusCallback on_status);
  ~CRtspOverHttpGetChannel();
  CRtspOverHttpGetChannel(const CRtspOverHttpGetChannel&) = delete;
  CRtspOverHttpGetChannel& operator=(const CRtspOverHttpGetChannel&) = delete;

  // Issues the GET; again on a later call (a channel still busy refuses it, as channels do).
  void Start();

  // The channel's handlers.
  bool OnHeader(const char* line, std::size_t length);
  bool OnData(const char* data, std::size_t length);
  bool OnComplete(std::uint16_t code, const char* text, std::size_t length);

  // 3 until the camera's challenge names Basic (1) or Digest (2); the owner writes it.
  std::uint32_t auth_type() const { return auth_type_; }
  void set_auth_type(std::uint32_t type) { auth_type_ = type; }
  const ResponseStatus& status() const { return status_; }
  const HeaderMap& headers() const { return headers_; }

 private:
  IHttpChannel* channel_;
  TunnelStatusCallback on_status_;
  ResponseCallback on_response_;
  DataCallback on_data_;
  PrepareCallback prepare_;
  std::uint32_t auth_type_ = kAuthAny;
  ResponseStatus status_;
  HeaderMap headers_;
  std::string url_;
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_GET_CHANNEL_H_
