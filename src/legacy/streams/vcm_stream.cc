// The VCM stream's state machine: the tunnel handshake on the upward and downward channels, the media
// channel, and the streaming step with its keep-alive.
#include "legacy/streams/vcm_stream.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "framework/host/host_interface.h"
#include "legacy/text/error_text.h"
#include "legacy/text/request_text.h"
#include "legacy/vcm/vcm_frame.h"

using corvane::legacy::AwaitedVcmReply;
using corvane::legacy::ErrorText;

namespace {

constexpr double kKeepAliveSeconds = 59;  // a KEEP_ALIVE goes up once more than this has passed
constexpr const char* kNoSid = "The downward channel response was missing the SID value.";
constexpr const char* kNoSession = "The camera failed to supply a session ID. Terminating.";

}  // namespace

CVivotek6000Stream::CVivotek6000Stream(std::uint32_t deviceNumber, std::uint32_t inputNumber, std::uint32_t streamIndex,
                                       bool wanted, std::uint32_t videoCodec, bool startDelay, DioState* dio)
    : CVivotekStream(videoCodec, dio, deviceNumber, inputNumber, streamIndex, wanted, startDelay) {
  // The three records must exist before channel() is used, because its at() lookup creates
  // nothing. They are entered under the enum values 0, 1 and 2, and the handlers reach their
  // sockets through those keys.
  for (const Channel key : {kUpward, kDownward, kMedia}) AddSocket(key, ConnectionSocket::kTypeMedia);
  initialised_ = 1;
}

void CVivotek6000Stream::SetName(const std::string& name) {
  name_ = name;
  channel(kUpward).name = name + ",up";
  channel(kDownward).name = name + ",down";
  channel(kMedia).name = name + ",stream";
}

// The window is opened on the downward channel because that is the first one the handshake
// connects. sid_ and sessionId_ keep their old values here, but the new handshake overwrites both
// before a request is built from them.
bool CVivotek6000Stream::Restart() {
  for (const Channel key : {kDownward, kUpward, kMedia}) channel(key).Close();
  state_ = State::kStartDelay;
  OpenConnectWindow(channel(kDownward));
  return true;
}

// Runs the handler of the current state. True means carry on, which includes waiting for the
// camera; false means the stream has failed. The error text is cleared first, so a text left by an
// earlier call cannot be taken for a new one.
bool CVivotek6000Stream::Process(std::string& error) {
  error.clear();
  switch (state_) {
    case State::kStartDelay: return OnStartDelay();
    case State::kDownwardRequest: return OnDownwardRequest(error);
    case State::kDownwardResponse: return OnDownwardResponse(error);
    case State::kUpwardRequest: return OnUpwardRequest(error);
    case State::kAwaitingOpen: return OnAwaitingOpen(error);
    case State::kSendingSetup: return OnSending(State::kAwaitingSetupAck);
    case State::kAwaitingSetupAck: return OnAwaitingSetupAck(error);
    case State::kMediaRequest: return OnMediaRequest(error);
    case State::kMediaResponse: return OnMediaResponse(error);
    case State::kAwaitingMediaAck: return OnAwaitingMediaAck(error);
    case State::kSendingStart: return OnSending(State::kAwaitingStartAck);
    case State::kAwaitingStartAck: return OnAwaitingStartAck(error);
    case State::kStreaming: return OnStreaming(error);
    // kFailed has no case of its own and ends here, so a stream that is stepped again after a
    // failure keeps returning false.
    default: return Unsupported(error);
  }
}

bool CVivotek6000Stream::ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed,
                                       std::string& error) {
  return ParseVcmPackets(received, consumed, error);
}

// For failures whose text is made here. Where the called function has already filled the error
// text, the handlers use Failed() alone so as not to overwrite it.
bool CVivotek6000Stream::Fail(std::string& error, std::string text) {
  error = std::move(text);
  return Failed();
}

bool CVivotek6000Stream::Failed() {
  state_ = State::kFailed;
  return false;
}

void CVivotek6000Stream::BuildRequests() {
  // Must run first: authorization() is read on the next line and goes into the request texts.
  BuildAuthorization();
  requests_ = corvane::legacy::BuildVcmRequests(authorization(), host_);
}

bool CVivotek6000Stream::QueueRequest(const std::string& text) {
  std::string frame;
  // Both failure paths leave the upward channel with no interest flags: this one clears them
  // itself, and LoadBytes does so when the frame does not fit the send buffer.
  if (!corvane::legacy::MakeUpwardFrame(text, frame)) {
    channel(kUpward).wants_write = 0;
    channel(kUpward).wants_read = 0;
    return false;
  }
  return LoadBytes(channel(kUpward), frame);
}

// Takes at most one reply frame per call. kWait means that no whole reply has arrived or that a
// redirect was taken; on kDone the caller finds the answer's headers in reply_, which the next
// parse uses again.
CVivotek6000Stream::Step CVivotek6000Stream::AwaitReply(AwaitedVcmReply awaited, std::string& error) {
  ConnectionSocket& down = channel(kDownward);
  const std::size_t length = corvane::legacy::ParseVcmReply(Received(down), reply_);
  if (length == 0) return Step::kWait;
  // Removed before the check, so that a reply which is only waited past is not parsed again on the
  // next call.
  Consume(down, length);
  bool redirect = false;
  if (!corvane::legacy::CheckVcmReply(reply_, awaited, error, redirect)) {
    Failed();
    return Step::kFailed;
  }
  // A GET_LOCATION_ACK in place of the awaited reply: the answer is still to come. This holds in the
  // SETUP_SYN_ACK state too, which must not open the media channel on it: that step idles the downward
  // channel, so the SETUP_SYN_ACK could never be read, and the media request, once sent, would leave its
  // record asking to write with nothing to send.
  return redirect ? Step::kWait : Step::kDone;
}

// Waits until the parser reports a length for the response header, then removes just that many
// bytes. Whatever came behind the header stays in the buffer; both callers' paths later drop it by
// idling the channel.
CVivotek6000Stream::Step CVivotek6000Stream::AwaitHttpResponse(ConnectionSocket& channel, const char* failure,
                                                               const char* trace, HttpFields& fields,
                                                               std::string& error) {
  bool ok = false;
  std::string status;
  const std::uint64_t length = ParseHttpResponse(ReceivedCString(channel), ok, status, fields, false);
  if (length == 0) return Step::kWait;
  Consume(channel, length);
  if (!ok) {
    Fail(error, ErrorText(failure, status.c_str()));
    return Step::kFailed;
  }
  TraceResponse(fields, trace);
  return Step::kDone;
}

bool CVivotek6000Stream::OnStartDelay() {
  if (StartDelayOver()) state_ = State::kDownwardRequest;
  return true;
}

// The channel has to be opened before the request is loaded: OpenChannel resets the send offsets
// and interest flags, and would wipe out a request placed earlier. The failure format takes the
// host and then the reason.
bool CVivotek6000Stream::Connect(Channel key, const char* failure, const std::string& request, const char* trace,
                                 std::string& error) {
  ConnectionSocket& record = channel(key);
  std::string reason;
  if (!OpenChannel(record, reason)) return Fail(error, ErrorText(failure, host_.c_str(), reason.c_str()));
  if (!LoadRequest(record, request, error)) return Failed();
  TraceRequest(request, trace);
  return true;
}

// Shared by SETUP and START_STREAM, which differ only in the state that follows. The downward
// buffer is emptied as it is armed, so only bytes that arrive after the request has gone up can
// count as its answer.
bool CVivotek6000Stream::OnSending(State awaiting) {
  if (SendThenAwait(channel(kUpward), channel(kDownward))) state_ = awaiting;
  return true;
}

bool CVivotek6000Stream::OnDownwardRequest(std::string& error) {
  ConnectionSocket& down = channel(kDownward);
  // A descriptor of -1 means the connection has not been started. Later passes skip this block and
  // only check whether the request has been sent.
  if (down.descriptor == -1) {
    BuildRequests();
    if (!Connect(kDownward, "Failed to establish downward channel to %s (%s).", requests_.downward,
                 "DOWNWARD CHANNEL REQUEST", error))
      return false;
  }
  // The same record sends and then awaits, so it is not idled in between but goes straight to
  // reading.
  if (SendThenAwait(down, down)) state_ = State::kDownwardResponse;
  return true;
}

bool CVivotek6000Stream::OnDownwardResponse(std::string& error) {
  HttpFields fields;
  const Step step = AwaitHttpResponse(channel(kDownward), "Downward channel response failure (%s).",
                                      "DOWNWARD CHANNEL RESPONSE", fields, error);
  // True while the response is incomplete, false when it was refused; the other handlers that wait
  // use the same line.
  if (step != Step::kDone) return step == Step::kWait;
  const auto sid = fields.find("SID");
  if (sid == fields.end()) return Fail(error, kNoSid);
  // The SID goes into the media request as it came: a line break in it would end the request line.
  if (corvane::legacy::HoldsControlCharacter(sid->second))
    return Fail(error, "The downward channel response SID holds a control character.");
  sid_ = sid->second;
  state_ = State::kUpwardRequest;
  // Goes on in the same call, so that the upward connect starts without waiting for another select
  // pass.
  return OnUpwardRequest(error);
}

bool CVivotek6000Stream::OnUpwardRequest(std::string& error) {
  ConnectionSocket& up = channel(kUpward);
  if (up.descriptor == -1) {
    if (!Connect(kUpward, "Failed to establish upward channel to %s (%s).", requests_.upward, "UPWARD CHANNEL REQUEST",
                 error))
      return false;
    // Whatever came down behind the HTTP header is not a reply to the tunnel yet.
    Idle(channel(kDownward));
  }
  // Just after Connect the request is still unsent, so this does nothing on the first pass. Once
  // it is sent, the upward channel falls idle and the downward channel listens for the OPEN reply.
  if (SendThenAwait(up, channel(kDownward))) state_ = State::kAwaitingOpen;
  return true;
}

bool CVivotek6000Stream::OnAwaitingOpen(std::string& error) {
  const Step step = AwaitReply(AwaitedVcmReply::kTunnelOpen, error);
  if (step != Step::kDone) return step == Step::kWait;
  if (!QueueRequest(requests_.setup)) return Fail(error, "Invalid VCM request length (SETUP).");
  // The downward channel is not read while SETUP goes up; OnSending arms it again once the last
  // byte has left.
  Idle(channel(kDownward));
  Log(kLogInfo, "Sending SETUP VCM request.");
  state_ = State::kSendingSetup;
  return true;
}

bool CVivotek6000Stream::OnAwaitingSetupAck(std::string& error) {
  const Step step = AwaitReply(AwaitedVcmReply::kSetupAnswer, error);
  if (step != Step::kDone) return step == Step::kWait;
  // The session ID is kept only after both checks, since OnAwaitingMediaAck later joins it to the
  // START_STREAM text unchanged.
  const auto session = reply_.headers.find("Session");
  if (session == reply_.headers.end()) return Fail(error, kNoSession);
  // The session ID goes into START_STREAM as it came.
  if (corvane::legacy::HoldsControlCharacter(session->second))
    return Fail(error, "The camera's session ID holds a control character. Terminating.");
  sessionId_ = session->second;
  state_ = State::kMediaRequest;
  return OnMediaRequest(error);
}

bool CVivotek6000Stream::OnMediaRequest(std::string& error) {
  ConnectionSocket& media = channel(kMedia);
  if (media.descriptor == -1) {
    if (!Connect(kMedia, "Failed to establish media channel to %s (%s).",
                 requests_.mediaPrefix + sid_ + requests_.mediaSuffix, "MEDIA CHANNEL REQUEST", error))
      return false;
    // Neither tunnel channel is needed while the media request is sent and answered.
    // OnMediaResponse arms the downward channel again.
    Idle(channel(kUpward));
    Idle(channel(kDownward));
  }
  if (SendThenAwait(media, media)) state_ = State::kMediaResponse;
  return true;
}

bool CVivotek6000Stream::OnMediaResponse(std::string& error) {
  HttpFields fields;
  const Step step = AwaitHttpResponse(channel(kMedia), "Media channel response failure (%s).", "MEDIA CHANNEL RESPONSE",
                                      fields, error);
  if (step != Step::kDone) return step == Step::kWait;
  // The acknowledgement of the media channel comes down the tunnel, not on the media channel
  // itself, so reading moves back to the downward record. Arming empties its buffer, so the call
  // below starts with nothing received.
  state_ = State::kAwaitingMediaAck;
  Idle(channel(kUpward));
  Arm(channel(kDownward));
  // Media flows only once START_STREAM is acknowledged; until then the channel is not read.
  Idle(channel(kMedia));
  return OnAwaitingMediaAck(error);
}

bool CVivotek6000Stream::OnAwaitingMediaAck(std::string& error) {
  const Step step = AwaitReply(AwaitedVcmReply::kMediaChannelAnswer, error);
  if (step != Step::kDone) return step == Step::kWait;
  // Set before the request is queued; if queueing fails, Fail replaces it with kFailed.
  state_ = State::kSendingStart;
  if (!QueueRequest(requests_.startPrefix + sessionId_ + requests_.startSuffix))
    return Fail(error, "Invalid VCM request length (STREAM_START).");
  Idle(channel(kDownward));
  Idle(channel(kMedia));
  Log(kLogInfo, "Sending STREAM_START VCM request.");
  return true;
}

bool CVivotek6000Stream::OnAwaitingStartAck(std::string& error) {
  const Step step = AwaitReply(AwaitedVcmReply::kStartAnswer, error);
  if (step != Step::kDone) return step == Step::kWait;
  state_ = State::kStreaming;
  Idle(channel(kUpward));
  Idle(channel(kDownward));
  // Arming empties the media buffer, and mediaSeen_ must be 0 to match it, or DeliverReceived
  // could mistake new bytes for ones already handled. The keep-alive time starts now, so the first
  // KEEP_ALIVE is due a full interval after streaming began.
  Arm(channel(kMedia));
  lastKeepAlive_ = ConnectionClockSeconds();
  mediaSeen_ = 0;
  return true;
}

bool CVivotek6000Stream::OnStreaming(std::string& error) {
  ConnectionSocket& up = channel(kUpward);
  const std::time_t now = ConnectionClockSeconds();
  // A clock set back counts like one run forward.
  if (std::trunc(std::fabs(std::difftime(now, lastKeepAlive_))) > kKeepAliveSeconds) {
    if (!QueueRequest(requests_.keepAlive)) return Fail(error, "Invalid VCM request length (KEEP_ALIVE).");
    lastKeepAlive_ = now;
  } else if (up.wants_write != 0 && !up.IsWithinConnectWindow() && Sent(up)) {
    Idle(up);
  }
  // DeliverReceived has already written the error text, so only the state is changed here.
  if (!DeliverReceived(channel(kMedia), mediaSeen_, error)) return Failed();
  // The answers to KEEP_ALIVE are not read: only the media channel stays under the inactivity test.
  up.inactivity_watch = 0;
  channel(kDownward).inactivity_watch = 0;
  return true;
}
