// The RTSP transport for the schemes rtsph and rtsphs: one RTSP connection carried in an HTTP or HTTPS
// tunnel, a long GET (everything from the camera) and a long POST (everything to it, Base64), paired by an
// x-sessioncookie header.
//
// The RTSP session layer makes it and holds it by std::shared_ptr; the RTSP client opens it, sends its
// requests and interleaved packets through it, and registers the media subsessions whose RTP and RTCP it
// delivers. Open issues the GET; the camera's answer to it reports the connection: (2, 0) connected, (0, 0)
// challenged (libcurl answers the challenge itself, once), (3, 4) refused. A redirect to https sets the
// secure flag and is reported as an error, for the session layer's next Open after a reset. The POST starts
// with the first request sent. Transfer ends and unexpected answers reach the error callback with libcurl's
// error text or the camera's reason; credentials go to libcurl only, never into a text.
//
// Everything runs on the processing-loop thread: the client's calls in the session layer's scheduler step,
// the channel callbacks in the request executor's transfer step and the scheduler's posted jobs. Any
// callback of the session layer may delete the transport.
#ifndef CORVANE_NETWORK_TUNNEL_CURL_TRANSPORT_H_
#define CORVANE_NETWORK_TUNNEL_CURL_TRANSPORT_H_

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "network/curl/header_list.h"
#include "network/curl/http_channel.h"
#include "network/tunnel/rtsp_over_http_get_channel.h"
#include "network/tunnel/rtsp_over_http_post_channel.h"
#include "network/tunnel/tunnel_receiver.h"
#include "network/uri/ko_content_stream_uri.h"
#include "platform/media/transport/transport.h"

namespace transport {

class CurlTransport : public BaseTransport {
 public:
  // The GET's receive buffer that libcurl is asked for; chunks are at most this long.
  static constexpr long kReceiveBufferBytes = 120000;

  // Reads the options "secure" ("true": https), "post_receiver_reports" (anything but "true" keeps the
  // client's receiver reports from the camera; absent: sent) and "backchannel_audio" ("supported"). Opens
  // nothing. The URI is copied with its query options when it has them.
  CurlTransport(UsageEnvironment& env, const ContentStreamUri& uri, Authenticator& authenticator, bool verify_tls,
                std::shared_ptr<Options> options, ErrorCallback on_error, StatusCallback on_status);
  ~CurlTransport() override;

  const char* GetName() const override { return "CurlTransport"; }
  // Builds both channels with a new session cookie and issues the GET; with channels built, issues the GET
  // again. Throws when the URI's port text is no number (std::invalid_argument or std::out_of_range).
  int Open() override;
  // Queues the request on the POST as Base64; the reply text goes to the client. The Base64 length, or 0
  // before Open.
  int SendRtspRequest(const char* bytes, std::size_t length, TransportRTSPClient* client) override;
  // Delivers the subsession's RTP and RTCP channels to it from now on; an earlier subsession of either
  // channel is let go. False for none.
  bool RegisterSubsession(std::shared_ptr<TransportMediaSubsession> subsession) override;
  // Carries an interleaved packet to the camera when receiver reports or the back channel are carried.
  bool SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) override;
  // Ends both requests. State, flags, URI, cookie and registered subsessions stay for the next Open.
  void ResetTransport() override;
  int GetState() const override { return state_; }
  const ContentStreamUri* GetUri() const override { return &uri_; }
  bool StreamUsingTcp() const override { return true; }
  bool IsTunnelled() const override { return true; }
  bool IsSecure() const override { return secure_; }
  bool SupportsBackchannel() const override { return backchannel_; }

  // "http://" or "https://", host, ":", port, "/", path. The port: the URI's override, else its port text
  // (when its low 16 bits are not 0), else 443 for rtsphs and 80 otherwise.
  std::string BuildUrl() const;
  const std::string& session_cookie() const { return cookie_; }
  bool posts_receiver_reports() const { return post_receiver_reports_; }
  const TunnelReceiver& receiver() const { return receiver_; }
  ipcam::CRtspOverHttpGetChannel* get_channel() const { return get_channel_.get(); }
  ipcam::CRtspOverHttpPostChannel* post_channel() const { return post_channel_.get(); }
  // The HTTP channel that the GET runs on; null before the first Open.
  ipcam::IHttpChannel* get_http_channel() const { return get_http_channel_.get(); }

 private:
  // The GET's answers and ends, and the POST's.
  bool OnGetResponse(const ipcam::ResponseStatus& status, const ipcam::HeaderMap& headers);
  void ReportChannelStatus(int code, const char* text, std::size_t length);
  void ReportPostStatus(int code, const char* text, std::size_t length);
  bool OnPostResponseLine(const char* line, std::size_t length);
  // libcurl set-up of each half, run inside its request.
  void SetupGetChannel(void* easy);
  void SetupPostChannel(void* easy, const boost::shared_ptr<ipcam::IPostData>& data);
  void SetupTls(void* easy) const;
  // What goes on the POST: standard Base64, "=" padding, no line breaks.
  static std::string Base64String(const void* bytes, std::size_t length);
  static void AppendBase64(std::string& text, const void* bytes, std::size_t length);

  // The receive path (curl_transport_receive.cc).
  bool OnGetData(const char* data, std::size_t length);
  void OnRtspText(const std::uint8_t* data, std::size_t length);
  void OnRtcpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length);
  void OnRtpPacket(std::uint8_t channel, const std::uint8_t* data, std::size_t length);
  bool IsRtcpChannel(std::uint8_t channel) const;

  std::string UrlPrefix() const { return secure_ ? "https://" : "http://"; }
  bool FindOption(const std::string& key, std::string& value) const;
  // Copies of the callbacks are called: either may delete the transport.
  void Error(int code, const std::string& text) const;
  void Status(EConnectionStatus status, EConnectionErrorCode error) const;

  // libcurl writes the GET's error text here.
  char error_text_[CURL_ERROR_SIZE] = {};
  bool backchannel_ = false;
  ipcam::HeaderList get_headers_;
  ipcam::HeaderList get_aliases_;
  std::unique_ptr<ipcam::CRtspOverHttpGetChannel> get_channel_;
  std::unique_ptr<ipcam::IHttpChannel> get_http_channel_;
  std::unique_ptr<ipcam::CRtspOverHttpPostChannel> post_channel_;
  std::string cookie_;
  ContentStreamFragmentUri uri_;
  int state_ = kStateNotOpened;
  bool secure_ = false;
  bool verify_tls_;
  bool post_receiver_reports_ = true;
  bool retry_401_ = false;
  std::map<std::uint32_t, std::shared_ptr<TransportMediaSubsession>> subsessions_;
  TunnelReceiver receiver_;
  std::string frame_text_;  // an interleaved packet for the POST, in storage kept from packet to packet
  // Lets a report that is followed by another see that the first one's callback deleted the transport.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace transport

#endif  // CORVANE_NETWORK_TUNNEL_CURL_TRANSPORT_H_
