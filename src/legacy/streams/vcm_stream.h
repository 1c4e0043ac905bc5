// CVivotek6000Stream: the legacy stream of cameras that serve VCM/1.0 in an HTTP tunnel on their HTTP port
// (Stream Mode 2). Three channels, each a socket record:
//
//   key  channel   name suffix  request
//     0  upward    ",up"        POST /cgi-bin/control.cgi: the VCM requests, as upward frames in its body
//     1  downward  ",down"      GET /cgi-bin/control.cgi: the SID in its HTTP response, then reply frames
//     2  media     ",stream"    GET /cgi-bin/downstream.cgi?SID=: the media packets after its HTTP response
//
// The handshake: the downward channel's response names the SID; the upward channel opens the tunnel (OPEN),
// SETUP gives the session ID, the media channel opens (MEDIA_CH_ACK) and START_STREAM starts the pictures.
// While streaming the media packets become frames for the host and a KEEP_ALIVE goes up every 60 s; only
// the media channel stays under the owner's inactivity test. The wire texts are in legacy/vcm/.
//
// CVivotek6000MPEGStream, the class the legacy input makes, is the same stream for MPEG-4. Loop thread only.
#ifndef CORVANE_LEGACY_STREAMS_VCM_STREAM_H_
#define CORVANE_LEGACY_STREAMS_VCM_STREAM_H_

#include <cstdint>
#include <ctime>
#include <string>

#include "legacy/streams/vivotek_stream.h"
#include "legacy/vcm/vcm_reply.h"
#include "legacy/vcm/vcm_requests.h"

class CVivotek6000Stream : public CVivotekStream {
 public:
  enum Channel : std::int32_t { kUpward = 0, kDownward = 1, kMedia = 2 };

  enum class State : std::uint32_t {
    kStartDelay = 1,
    kDownwardRequest = 2,
    kDownwardResponse = 3,
    kUpwardRequest = 4,
    kAwaitingOpen = 5,
    kSendingSetup = 6,
    kAwaitingSetupAck = 7,
    kMediaRequest = 8,
    kMediaResponse = 9,
    kAwaitingMediaAck = 10,
    kSendingStart = 11,
    kAwaitingStartAck = 12,
    kStreaming = 13,
    kFailed = 14,
  };

  // The port is set afterwards (SetPort: the camera's HTTP port), and so are the name, host and
  // credentials. videoCodec is the codec id of the pictures (4, MPEG-4).
  CVivotek6000Stream(std::uint32_t deviceNumber, std::uint32_t inputNumber, std::uint32_t streamIndex, bool wanted,
                     std::uint32_t videoCodec, bool startDelay, DioState* dio);

  // Names the connection and its channels name + ",up", ",down", ",stream".
  void SetName(const std::string& name) override;
  bool Process(std::string& error) override;
  // Closes the three channels and returns to the start; the downward channel's connect window opens now,
  // unless it is open already. Always true.
  bool Restart() override;

  State state() const { return state_; }

 private:
  bool ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed, std::string& error) override;

  ConnectionSocket& channel(Channel key) { return *sockets().at(key); }
  bool Fail(std::string& error, std::string text);
  bool Failed();
  // The Authorization value and the request texts, built anew for every downward connection so that
  // changed credentials take effect.
  void BuildRequests();
  // Opens the channel and loads its request; false, having failed the stream, when either goes wrong.
  bool Connect(Channel key, const char* failure, const std::string& request, const char* trace, std::string& error);
  // Makes an upward frame of the VCM request and places it on the upward channel; false when it is too long.
  bool QueueRequest(const std::string& text);
  // The next reply frame of the downward channel, checked against the awaited one. A GET_LOCATION_ACK in its
  // place is taken and waited past.
  Step AwaitReply(corvane::legacy::AwaitedVcmReply awaited, std::string& error);
  // The HTTP response at the front of the channel, its header block consumed; `failure` formats the status.
  Step AwaitHttpResponse(ConnectionSocket& channel, const char* failure, const char* trace, HttpFields& fields,
                         std::string& error);

  bool OnStartDelay();
  bool OnDownwardRequest(std::string& error);
  bool OnDownwardResponse(std::string& error);
  bool OnUpwardRequest(std::string& error);
  bool OnAwaitingOpen(std::string& error);
  // A VCM request going up: once sent, the downward channel awaits its answer.
  bool OnSending(State awaiting);
  bool OnAwaitingSetupAck(std::string& error);
  bool OnMediaRequest(std::string& error);
  bool OnMediaResponse(std::string& error);
  bool OnAwaitingMediaAck(std::string& error);
  bool OnAwaitingStartAck(std::string& error);
  bool OnStreaming(std::string& error);

  State state_ = State::kStartDelay;
  corvane::legacy::VcmRequestTexts requests_;
  corvane::legacy::VcmReply reply_;
  std::string sid_;
  std::string sessionId_;
  std::time_t lastKeepAlive_ = 0;
  std::uint64_t mediaSeen_ = 0;
};

class CVivotek6000MPEGStream : public CVivotek6000Stream {
 public:
  using CVivotek6000Stream::CVivotek6000Stream;
};

#endif  // CORVANE_LEGACY_STREAMS_VCM_STREAM_H_
