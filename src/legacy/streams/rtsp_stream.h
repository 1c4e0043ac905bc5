// CVivotek7000MPEGStream: the legacy stream of cameras that serve RTSP over TCP with interleaved RTP
// (Stream Mode 3). A small RTSP client of its own on one socket record (key 0) to the camera's RTSP port:
//
//   DESCRIBE           the video control, and the audio control when audio is wanted and offered
//   SETUP video        interleaved=0-1, the session id
//   SETUP audio        interleaved=2-3, only with an audio control
//   PLAY               then the interleaved RTP becomes frames for the host
//
// Each request goes out whole, then its reply is awaited on the same connection; a reply is complete once
// its header block and its announced body are there, and whatever follows the PLAY reply is already media
// and is kept. The camera must grant exactly the channel pairs asked for. The stream sends nothing while it
// streams: no keep-alive, no RTCP, no TEARDOWN.
//
// CVivotek7000H264Stream is the same client for H.264. Loop thread only.
#ifndef CORVANE_LEGACY_STREAMS_RTSP_STREAM_H_
#define CORVANE_LEGACY_STREAMS_RTSP_STREAM_H_

#include <cstdint>
#include <string>

#include "legacy/framing/framed_stream_parser.h"
#include "legacy/rtsp_reply/rtsp_reply.h"
#include "legacy/streams/vivotek_stream.h"

class CVivotek7000MPEGStream : public CVivotekStream {
 public:
  enum class State : std::int32_t {
    kStartDelay = 1,
    kSendingDescribe = 2,
    kAwaitingDescribe = 3,
    kSendingVideoSetup = 4,
    kAwaitingVideoSetup = 5,
    kSendingAudioSetup = 6,
    kAwaitingAudioSetup = 7,
    kSendingPlay = 8,
    kAwaitingPlay = 9,
    kStreaming = 10,
    kFailed = 11,
  };

  // `accessName` is the camera's RTSP resource without its leading "/". With `authorization` every request
  // carries the camera's authorization lines.
  CVivotek7000MPEGStream(std::uint32_t port, std::uint32_t deviceNumber, std::uint32_t inputNumber,
                         std::uint32_t streamIndex, const std::string& accessName, bool wanted, bool authorization,
                         bool startDelay, DioState* dio, bool audioWanted);

  // Names the connection and its record.
  void SetName(const std::string& name) override;
  bool Process(std::string& error) override;
  // Closes the record and returns to the start; its connect window opens now, unless it is open already.
  // Always true.
  bool Restart() override;

  State state() const { return state_; }

 private:
  bool ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed, std::string& error) override;

  ConnectionSocket& channel() { return *sockets().at(0); }
  bool Fail(std::string& error, std::string text);
  bool Failed();
  // The base URL, the CSeq counter and the channel numbers of a new connection.
  void BuildUrl();
  // The request that the sending state sends; the CSeq counter moves on.
  std::string BuildRequest(State sending);
  // Places the request of the sending state, logs it and enters that state; false, having failed the
  // stream, when it does not fit.
  bool PlaceRequest(State sending, std::string& error);
  // The reply at the front of the record, logged and consumed once complete.
  Step ReadReply(corvane::legacy::RtspReply& reply, const char* label, std::string& error);

  bool OnStartDelay();
  bool OnConnecting(std::string& error);
  bool OnSending(State awaiting);
  bool OnAwaitingDescribe(std::string& error);
  bool OnAwaitingSetup(bool video, std::string& error);
  bool OnAwaitingPlay(std::string& error);

  State state_ = State::kStartDelay;
  std::string accessName_;
  std::string baseUrl_;
  std::string videoControl_;
  std::string audioControl_;
  std::string sessionId_;
  std::uint8_t authorizationLines_;
  std::uint64_t cseq_ = 1;
  corvane::legacy::InterleavedChannels channels_;
  std::uint8_t audioWanted_;
  std::uint64_t seen_ = 0;
};

// Built like its base, with the pictures assembled as H.264.
class CVivotek7000H264Stream : public CVivotek7000MPEGStream {
 public:
  CVivotek7000H264Stream(std::uint32_t port, std::uint32_t deviceNumber, std::uint32_t inputNumber,
                         std::uint32_t streamIndex, const std::string& accessName, bool wanted, bool authorization,
                         bool startDelay, DioState* dio, bool audioWanted);
};

#endif  // CORVANE_LEGACY_STREAMS_RTSP_STREAM_H_
