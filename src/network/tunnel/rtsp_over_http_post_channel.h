// The POST half of an RTSP-over-HTTP tunnel: one long POST whose body carries everything the client sends,
// one text (already Base64) at a time.
//
// It owns its HTTP channel ("CurlContinuousEx"). The first Send issues the POST; libcurl then reads the body
// from the queue of texts, each byte once and in order, and pauses while the queue is empty until the next
// Send resumes it. The owner's prepare hook runs inside the request and gives the post data its header
// lines and body size. The response's header lines go to the owner as they come; the end of the POST
// (reported when it is not 200) empties the queue, and the POST is not issued again on this object. Loop
// thread only.
#ifndef CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_POST_CHANNEL_H_
#define CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_POST_CHANNEL_H_

#include <curl/curl.h>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "network/curl/http_channel.h"
#include "network/tunnel/rtsp_over_http_get_channel.h"

namespace ipcam {

class CRtspOverHttpPostChannel {
 public:
  using PrepareHook = boost::function<void(void* easy, boost::shared_ptr<IPostData> data)>;

  static constexpr std::int32_t kConnectTimeoutS = 9;

  CRtspOverHttpPostChannel(std::string url, const HttpCredentials& credentials, std::uint32_t auth_type,
                           bool verify_tls, HeaderCallback on_line, PrepareHook prepare,
                           TunnelStatusCallback on_status);
  ~CRtspOverHttpPostChannel();
  CRtspOverHttpPostChannel(const CRtspOverHttpPostChannel&) = delete;
  CRtspOverHttpPostChannel& operator=(const CRtspOverHttpPostChannel&) = delete;

  // Queues a copy of one piece of the body; the first call starts the POST. An empty text adds nothing.
  void Send(std::string_view text);

  // The body not yet handed to libcurl: the queue of texts and how much of it has gone. The post data
  // shares it, so that libcurl never reads it after the channel is gone. The texts lie one after another in
  // one buffer that keeps its storage, so a steady flow of receiver reports allocates nothing.
  struct Outgoing {
    Outgoing() {
      bytes.reserve(kInitialBytes);
      ends.reserve(kInitialTexts);
    }

    std::string bytes;              // the texts queued, one after another
    std::vector<std::size_t> ends;  // where each text ends in bytes
    std::size_t first = 0;          // the text being read
    std::uint64_t read_offset = 0;  // in bytes: what has gone; 0 while the queue is empty

    // Room from the start for a session's requests and for the receiver reports of all its streams at once.
    static constexpr std::size_t kInitialBytes = 4096;
    static constexpr std::size_t kInitialTexts = 64;

    std::size_t size() const { return ends.size() - first; }
    void Push(std::string_view text);
    void Clear() {
      bytes.clear();
      ends.clear();
      first = 0;
      read_offset = 0;
    }
  };

  // libcurl's read function, with the Outgoing queue as its data, and its seek function.
  static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* outgoing);
  static int OnSeek(void* outgoing, curl_off_t offset, int origin);
  // The channel's preparer and handlers.
  void OnPrepare(void* easy, const boost::shared_ptr<IPostData>& data);
  bool OnHeader(const char* line, std::size_t length);
  bool OnComplete(std::uint16_t code, const char* text, std::size_t length);

  // The bytes of the queue's front text not yet read; empty when the queue is.
  static std::string_view PeekQueue(const Outgoing& outgoing);
  // Marks n bytes of the front text read; a text read to its end leaves the queue.
  static void ConsumeQueue(Outgoing& outgoing, std::size_t n);

  std::uint32_t auth_type() const { return auth_type_; }
  // The owner writes 0 whenever the GET answers, and reads it when it sets the POST up.
  std::uint32_t tunnel_mode() const { return tunnel_mode_; }
  void set_tunnel_mode(std::uint32_t mode) { tunnel_mode_ = mode; }
  bool started() const { return post_data_ != nullptr; }
  std::size_t queued_texts() const { return outgoing_->size(); }
  // What libcurl's read function is given.
  void* read_data() const { return outgoing_.get(); }
  IHttpChannel& channel() const { return *channel_; }

 private:
  std::string url_;
  boost::shared_ptr<Outgoing> outgoing_;
  boost::shared_ptr<IPostData> post_data_;
  std::unique_ptr<IHttpChannel> channel_;
  HeaderCallback on_line_;
  std::uint32_t auth_type_;
  std::uint32_t tunnel_mode_ = 0;
  PrepareHook prepare_;
  TunnelStatusCallback on_status_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ipcam

#endif  // CORVANE_NETWORK_TUNNEL_RTSP_OVER_HTTP_POST_CHANNEL_H_
