// The RTSP-over-TCP stream's state machine: DESCRIBE, the SETUPs, PLAY, each sent whole and then its reply
// awaited, and the interleaved RTP that follows PLAY.
#include "legacy/streams/rtsp_stream.h"

#include <utility>

#include "framework/host/host_interface.h"
#include "legacy/rtsp_reply/describe_reply.h"
#include "legacy/rtsp_reply/setup_reply.h"
#include "legacy/text/error_text.h"
#include "legacy/text/request_text.h"

using corvane::legacy::ErrorText;
using corvane::legacy::RtspReply;

namespace {

constexpr std::int32_t kStatusOk = 200;

struct RequestLabel {
  CVivotek7000MPEGStream::State sending;
  const char* label;
};
constexpr RequestLabel kLabels[] = {
    {CVivotek7000MPEGStream::State::kSendingDescribe, "DESCRIBE REQUEST"},
    {CVivotek7000MPEGStream::State::kSendingVideoSetup, "VIDEO SETUP REQUEST"},
    {CVivotek7000MPEGStream::State::kSendingAudioSetup, "AUDIO SETUP REQUEST"},
    {CVivotek7000MPEGStream::State::kSendingPlay, "PLAY REQUEST"},
};

const char* LabelOf(CVivotek7000MPEGStream::State sending) {
  for (const RequestLabel& row : kLabels)
    if (row.sending == sending) return row.label;
  return "";
}

// The request between a START and an END line, without the Authorization value.
void LogRequest(const std::string& request, const char* label) {
  Log(kLogInfo, "----------- START %s -----------", label);
  Log(kLogInfo, "%s", corvane::legacy::WithoutAuthorizationValue(request).c_str());
  Log(kLogInfo, "----------- END %s -----------\n", label);
}

}  // namespace

CVivotek7000MPEGStream::CVivotek7000MPEGStream(std::uint32_t port, std::uint32_t deviceNumber,
                                               std::uint32_t inputNumber, std::uint32_t streamIndex,
                                               const std::string& accessName, bool wanted, bool authorization,
                                               bool startDelay, DioState* dio, bool audioWanted)
    : CVivotekStream(corvane::legacy::kCodecMpeg4, dio, deviceNumber, inputNumber, streamIndex, wanted, startDelay),
      accessName_(accessName),
      authorizationLines_(authorization ? 1 : 0),
      audioWanted_(audioWanted ? 1 : 0) {
  port_ = port;
  AddSocket(0, ConnectionSocket::kTypeMedia);
  initialised_ = 1;
}

CVivotek7000H264Stream::CVivotek7000H264Stream(std::uint32_t port, std::uint32_t deviceNumber,
                                               std::uint32_t inputNumber, std::uint32_t streamIndex,
                                               const std::string& accessName, bool wanted, bool authorization,
                                               bool startDelay, DioState* dio, bool audioWanted)
    : CVivotek7000MPEGStream(port, deviceNumber, inputNumber, streamIndex, accessName, wanted, authorization,
                             startDelay, dio, audioWanted) {
  setVideoCodec(corvane::legacy::kCodecH264);
}

void CVivotek7000MPEGStream::SetName(const std::string& name) {
  name_ = name;
  channel().name = name;
}

bool CVivotek7000MPEGStream::Restart() {
  channel().Close();
  state_ = State::kStartDelay;
  OpenConnectWindow(channel());
  return true;
}

bool CVivotek7000MPEGStream::Process(std::string& error) {
  error.clear();
  switch (state_) {
    case State::kStartDelay: return OnStartDelay();
    case State::kSendingDescribe: return OnConnecting(error);
    case State::kAwaitingDescribe: return OnAwaitingDescribe(error);
    case State::kSendingVideoSetup: return OnSending(State::kAwaitingVideoSetup);
    case State::kAwaitingVideoSetup: return OnAwaitingSetup(true, error);
    case State::kSendingAudioSetup: return OnSending(State::kAwaitingAudioSetup);
    case State::kAwaitingAudioSetup: return OnAwaitingSetup(false, error);
    case State::kSendingPlay: return OnSending(State::kAwaitingPlay);
    case State::kAwaitingPlay: return OnAwaitingPlay(error);
    case State::kStreaming: return DeliverReceived(channel(), seen_, error) || Failed();
    default: return Unsupported(error);
  }
}

bool CVivotek7000MPEGStream::ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed,
                                           std::string& error) {
  bool warning = false;
  if (!ParseInterleavedRtp(received, consumed, warning, error, channels_)) return false;
  // A sequence break: the stream goes on and shows nothing until the next key frame.
  if (warning) Log(kLogInfo, "%s", error.c_str());
  return true;
}

bool CVivotek7000MPEGStream::Fail(std::string& error, std::string text) {
  error = std::move(text);
  return Failed();
}

bool CVivotek7000MPEGStream::Failed() {
  state_ = State::kFailed;
  return false;
}

void CVivotek7000MPEGStream::BuildUrl() {
  BuildAuthorization();
  baseUrl_ = "rtsp://" + host_ + ":" + std::to_string(port_) + "/" + accessName_;
  cseq_ = 1;
  channels_ = corvane::legacy::InterleavedChannels{};
}

std::string CVivotek7000MPEGStream::BuildRequest(State sending) {
  const auto transport = [](std::uint8_t rtp, std::uint8_t rtcp) {
    return "Transport: RTP/AVP/TCP;unicast;interleaved=" + std::to_string(rtp) + "-" + std::to_string(rtcp) + "\r\n";
  };
  const std::string cseq = "CSeq: " + std::to_string(cseq_++) + "\r\n";
  std::string request;
  switch (sending) {
    case State::kSendingDescribe:
      request = "DESCRIBE " + baseUrl_ + " RTSP/1.0\r\n" + cseq + "Accept: application/sdp\r\n" +
                "User-Agent: RTPQuPlayer\r\n";
      break;
    case State::kSendingVideoSetup:
      request = "SETUP " + baseUrl_ + "/" + videoControl_ + " RTSP/1.0\r\n" + cseq +
                transport(channels_.videoRtp, channels_.videoRtcp);
      break;
    case State::kSendingAudioSetup:
      request = "SETUP " + baseUrl_ + "/" + audioControl_ + " RTSP/1.0\r\n" + cseq +
                transport(channels_.audioRtp, channels_.audioRtcp) + "Session: " + sessionId_ + "\r\n";
      break;
    case State::kSendingPlay:
      request = "PLAY " + baseUrl_ + " RTSP/1.0\r\n" + cseq + "Range:npt=-\r\n" + "Session: " + sessionId_ + "\r\n";
      break;
    default: break;
  }
  if (authorizationLines_ != 0) {
    request += "WWW-Authenticate: Basic realm=\"streaming_server\"\r\n";
    request += "Authorization: " + authorization() + "\r\n";
  }
  return request + "\r\n";
}

bool CVivotek7000MPEGStream::PlaceRequest(State sending, std::string& error) {
  const std::string request = BuildRequest(sending);
  if (!LoadRequest(channel(), request, error)) return Failed();
  LogRequest(request, LabelOf(sending));
  state_ = sending;
  return true;
}

CVivotekStream::Step CVivotek7000MPEGStream::ReadReply(RtspReply& reply, const char* label, std::string& error) {
  ConnectionSocket& record = channel();
  std::size_t length = 0;
  if (!corvane::legacy::ReadRtspReply(ReceivedText(record), reply, length, error)) {
    Failed();
    return Step::kFailed;
  }
  if (length == 0) return Step::kWait;
  corvane::legacy::LogRtspReply(reply, label);
  // Only the reply: interleaved media right behind the PLAY reply is the stream's first bytes.
  Consume(record, length);
  return Step::kDone;
}

bool CVivotek7000MPEGStream::OnStartDelay() {
  if (StartDelayOver()) state_ = State::kSendingDescribe;
  return true;
}

bool CVivotek7000MPEGStream::OnConnecting(std::string& error) {
  ConnectionSocket& record = channel();
  if (record.descriptor == -1) {
    BuildUrl();
    // The access name is the camera's own answer and goes into every request line as it came.
    if (corvane::legacy::HoldsControlCharacter(accessName_))
      return Fail(error, "The camera's access name holds a control character.");
    std::string reason;
    if (!OpenChannel(record, reason))
      return Fail(error, ErrorText("Failed to establish RTSP channel to %s (%s).", host_.c_str(), reason.c_str()));
    if (!PlaceRequest(State::kSendingDescribe, error)) return false;
  }
  return OnSending(State::kAwaitingDescribe);
}

bool CVivotek7000MPEGStream::OnSending(State awaiting) {
  if (SendThenAwait(channel(), channel())) state_ = awaiting;
  return true;
}

bool CVivotek7000MPEGStream::OnAwaitingDescribe(std::string& error) {
  RtspReply reply;
  const Step step = ReadReply(reply, "DESCRIBE RESPONSE", error);
  if (step != Step::kDone) return step == Step::kWait;
  if (reply.status != kStatusOk)
    return Fail(error, ErrorText("Describe response failed (retcode %d).", static_cast<int>(reply.status)));
  std::string reason;
  if (!corvane::legacy::ParseDescribeReply(reply.fields, audioWanted_ != 0, videoControl_, audioControl_, reason))
    return Fail(error, ErrorText("Describe response error - %s", reason.c_str()));
  return PlaceRequest(State::kSendingVideoSetup, error);
}

bool CVivotek7000MPEGStream::OnAwaitingSetup(bool video, std::string& error) {
  RtspReply reply;
  const Step step = ReadReply(reply, "SETUP RESPONSE", error);
  if (step != Step::kDone) return step == Step::kWait;
  if (reply.status != kStatusOk)
    return Fail(error, ErrorText(video ? "Video setup response failed (retcode %d)."
                                       : "Audio setup response failed (retcode %d).",
                                 static_cast<int>(reply.status)));
  std::string reason;
  const std::uint8_t rtp = video ? channels_.videoRtp : channels_.audioRtp;
  const std::uint8_t rtcp = video ? channels_.videoRtcp : channels_.audioRtcp;
  if (!corvane::legacy::ParseSetupReply(reply.fields, rtp, rtcp, sessionId_, reason))
    return Fail(error, ErrorText("Setup response error - %s", reason.c_str()));
  const bool audioNext = video && !audioControl_.empty();
  return PlaceRequest(audioNext ? State::kSendingAudioSetup : State::kSendingPlay, error);
}

bool CVivotek7000MPEGStream::OnAwaitingPlay(std::string& error) {
  RtspReply reply;
  const Step step = ReadReply(reply, "PLAY RESPONSE", error);
  if (step != Step::kDone) return step == Step::kWait;
  if (reply.status != kStatusOk)
    return Fail(error, ErrorText("Play response failed (retcode %d).", static_cast<int>(reply.status)));
  state_ = State::kStreaming;
  // The bytes behind the reply stay: seen 0 lets the next pass parse them.
  seen_ = 0;
  ConnectionSocket& record = channel();
  record.wants_write = 0;
  record.send_begin = 0;
  record.send_end = 0;
  record.wants_read = 1;
  setFirstKeyFramePending(true);
  return true;
}
