// The transport beneath an RTSP client: it carries requests to the camera, hands the camera's reply text to
// the client, and delivers RTP and RTCP to the media subsessions registered with it.
//
// A transport is shared by its RTSP client and its owner (std::shared_ptr). It reports errors through the
// error callback (a code and a text: a result code, an HTTP status, or a socket error) and connection events
// through the status callback. Everything runs on the thread that pumps the environment's scheduler.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_TRANSPORT_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/env/authenticator.h"
#include "platform/media/transport/content_stream_uri.h"
#include "platform/media/transport/options.h"

class UsageEnvironment;

namespace transport {

class TransportRTSPClient;
class TransportMediaSubsession;

enum EConnectionStatus : int {
  kNotConnected = 0,  // not connected yet; a retry is under way
  kConnecting = 1,
  kConnected = 2,
  kConnectionFailed = 3,
};

enum EConnectionErrorCode : int {
  kNoError = 0,
  kRefused = 1,
  kUnreachable = 2,
  kClosed = 3,
  kAuthorizationRefused = 4,
};

// Where an RTCP report came from; tunnelled and interleaved reports carry none.
struct AddrInfo {};

// Transport states as GetState reports them.
enum TransportState : int {
  kStateNotOpened = -1,
  kStateChallenged = 0,
  kStateOpening = 1,
  kStateConnected = 2,
  kStateRefused = 3,
};

using ErrorCallback = std::function<void(int code, const std::string& text)>;
using StatusCallback = std::function<void(EConnectionStatus, EConnectionErrorCode)>;

class BaseTransport {
 public:
  BaseTransport(UsageEnvironment& env, const Authenticator& authenticator, std::shared_ptr<Options> options,
                ErrorCallback on_error, StatusCallback on_status);
  virtual ~BaseTransport() = default;
  BaseTransport(const BaseTransport&) = delete;
  BaseTransport& operator=(const BaseTransport&) = delete;

  virtual const char* GetName() const = 0;
  // Starts connecting; the status callback reports the outcome. 0 on success.
  virtual int Open() = 0;
  // Sends one request's bytes; the reply text goes to client. The count of bytes taken (0: none).
  virtual int SendRtspRequest(const char* bytes, std::size_t length, TransportRTSPClient* client) = 0;
  // The transport delivers the subsession's RTP and RTCP from now on.
  virtual bool RegisterSubsession(std::shared_ptr<TransportMediaSubsession> subsession) = 0;
  virtual void Noop() {}
  // Sends an RTP or RTCP packet to the camera on an interleaved channel; false when nothing was sent.
  virtual bool SendInterleaved(const std::uint8_t* bytes, std::uint32_t length, std::uint8_t channel) = 0;
  // Drops the connection; a later Open makes a new one. The base half forgets the client awaiting a reply
  // and empties both texts; credentials, options and callbacks stay.
  virtual void ResetTransport();
  virtual int GetState() const = 0;
  virtual const ContentStreamUri* GetUri() const = 0;
  // Whether RTP and RTCP arrive interleaved in the RTSP connection.
  virtual bool StreamUsingTcp() const = 0;
  virtual bool IsTunnelled() const = 0;
  virtual bool IsSecure() const = 0;
  virtual bool SupportsBackchannel() const = 0;
  virtual std::string GetBaseString1() const { return text1_; }
  virtual std::string GetBaseString2() const { return text2_; }
  virtual void NotifyError(int code, const std::string& text) { on_error_(code, text); }

  UsageEnvironment& envir() const { return *env_; }
  // What the transport was made with: its own options, and those that the sessions over it read
  // ("RBuffSize" for their UDP sockets).
  const Options& options() const { return *options_; }
  // The client is going away: no reply text goes to it from now on.
  void DetachClient(const TransportRTSPClient* client) {
    if (client_ == client) client_ = nullptr;
  }

 protected:
  void ReportStatus(EConnectionStatus status, EConnectionErrorCode error) { on_status_(status, error); }

  std::string text1_;  // free texts of the connection (GetBaseString1 and 2); ResetTransport empties them
  Authenticator authenticator_;
  std::shared_ptr<Options> options_;
  UsageEnvironment* env_;
  TransportRTSPClient* client_ = nullptr;  // receives the reply text
  ErrorCallback on_error_;
  StatusCallback on_status_;
  std::string text2_;
};

}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_TRANSPORT_H_
