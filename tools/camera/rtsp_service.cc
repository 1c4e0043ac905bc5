/*
 * Answers RTSP requests, keeps at most one session for each connection and sends its pictures as
 * they fall due. OnInput cuts the input into requests, Handle logs and answers each, and Answer
 * chooses the method's handler, after authorization where it is needed. SendAndSchedule then sends
 * what is due and sets the connection's next wake, which leads back to it through OnWake. The
 * camera's state is used under its mutex, and the control methods at the end reach the connections
 * through Call.
 */
#include "camera/rtsp_service.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "camera/rtsp_authorization.h"
#include "camera/rtsp_paths.h"
#include "camera/rtsp_sdp.h"
#include "camera/rtsp_session.h"
#include "camera/rtsp_transport.h"

namespace corvane::camera_sim {
namespace {

// Sent as Public for OPTIONS and as Allow with a 405 or 501, so it has to list just the methods
// that Answer handles.
constexpr char kPublic[] = "OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER, SET_PARAMETER, TEARDOWN";
constexpr auto kListenRetry = std::chrono::milliseconds(100);

// The session is owned here: it ends with the connection, and its ID is compared with no other
// connection's.
struct RtspConnection : TcpService::Session {
  std::string nonce;  // for Digest
  in_addr peer{};     // where RTP over UDP goes
  TcpService::Clock::time_point last_request;
  std::unique_ptr<RtspSession> session;
  std::uint64_t corruptions_seen = 0;  // CameraState::corruptions when this connection last looked
  bool corrupt = false;                // its next picture is to be corrupt
};

// The cast holds because OnOpen stores an RtspConnection before anything else looks at the
// connection's session.
RtspConnection& ConnectionOf(TcpService::Connection& connection) {
  return static_cast<RtspConnection&>(*connection.session);
}

RtspAnswer Status(int status) {
  RtspAnswer answer;
  answer.status = status;
  return answer;
}

// The session ID of a request's Session header, without parameters; empty without the header.
std::string SessionIdOf(const RtspRequest& request) {
  const std::string* value = request.Header("Session");
  if (value == nullptr) return {};
  // Without a ';' find gives npos and the whole value stays. Blanks before the ';' go too, so
  // "12ab ;timeout=60" still equals the ID "12ab".
  std::string id = value->substr(0, value->find(';'));
  while (!id.empty() && id.back() == ' ') id.pop_back();
  return id;
}

// Fills in what the request itself tells; status, user and fault are left to the caller, which
// knows how the request ended.
ReceivedRequest LogEntry(const RtspRequest& request) {
  ReceivedRequest entry;
  entry.method = request.method;
  entry.target = request.target;
  entry.path = PathOfRtspTarget(request.target);
  entry.version = request.version;
  entry.headers = request.headers;
  entry.body = request.body;
  return entry;
}

std::string TransportAnswer(const RtspSession::Track& track) {
  // Eight hex digits and the terminating zero.
  char ssrc[9];
  std::snprintf(ssrc, sizeof ssrc, "%08X", static_cast<unsigned>(track.rtp.ssrc));
  const RequestedTransport& transport = track.transport;
  if (transport.interleaved) {
    return "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(transport.rtp_channel) + "-" +
           std::to_string(transport.rtcp_channel) + ";ssrc=" + ssrc;
  }
  // A track that is not interleaved must have its UdpPair; Setup opens one before it adds such a
  // track.
  return "RTP/AVP;unicast;client_port=" + std::to_string(transport.client_rtp_port) + "-" +
         std::to_string(transport.client_rtcp_port) + ";server_port=" + std::to_string(track.udp->rtp_port()) + "-" +
         std::to_string(track.udp->rtcp_port()) + ";ssrc=" + ssrc;
}

RtpFraming FramingOf(CameraState& state) {
  std::lock_guard lock(state.mutex);
  return state.model.firmware == Firmware::kLegacy ? RtpFraming::kInfoStruct : RtpFraming::kEventBlock;
}

}  // namespace

// The framing is taken from the firmware once, here, and each new session is given it.
RtspService::RtspService(CameraState& state, MediaClips clips, RtspOptions options)
    : state_(state),
      clips_(std::move(clips)),
      options_(options),
      framing_(FramingOf(state)),
      random_(std::random_device{}()) {}

bool RtspService::HasVideo(VideoCodec codec) const {
  switch (codec) {
    case VideoCodec::kH264: return clips_.video != nullptr;
    case VideoCodec::kMpeg4: return clips_.mpeg4 != nullptr;
    case VideoCodec::kJpeg: return false;  // Motion JPEG goes over HTTP
  }
  return false;
}

// Locks the state itself, so Describe and Setup call it after their own lock has ended. With
// event-block framing the stream's codec parameter is not looked at.
VideoCodec RtspService::CodecOf(const RtspStreamAddress& address) const {
  if (framing_ == RtpFraming::kEventBlock) return VideoCodec::kH264;
  std::lock_guard lock(state_.mutex);
  return StreamVideoCodec(state_.model.parameters, address.channel, address.stream);
}

void RtspService::OnOpen(Connection& connection) {
  // Answers and pictures go out as they are made, not held back for the acknowledgement of what went before.
  const int on = 1;
  setsockopt(connection.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  auto rtsp = std::make_unique<RtspConnection>();
  rtsp->nonce = NewNonce();
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (getpeername(connection.fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0) rtsp->peer = peer.sin_addr;
  rtsp->last_request = Clock::now();
  {
    std::lock_guard lock(state_.mutex);
    // Starting from the present count keeps corruptions ordered before this connection opened from
    // spoiling its pictures.
    rtsp->corruptions_seen = state_.corruptions;
  }
  connection.session = std::move(rtsp);
  // Sets the first wake, so that a client that connects and sends nothing still times out. It
  // needs the session stored just above.
  SendAndSchedule(connection);
}

void RtspService::OnInput(Connection& connection) {
  // One read may bring several requests and frames, or part of one. Complete ones are taken in
  // order; an incomplete one stays in the input until more bytes come.
  while (!connection.input.empty() && !connection.close_after_output) {
    if (connection.input.front() == '$') {  // the client's RTCP, interleaved: read and left aside
      const std::size_t size = InterleavedFrameSize(connection.input);
      if (size == 0) break;
      connection.input.erase(0, size);
      continue;
    }
    const RequestReading reading = ReadRequest(connection.input, RequestProtocol::kRtsp);
    if (reading.outcome == RequestReading::Outcome::kIncomplete) break;
    if (reading.outcome == RequestReading::Outcome::kBad) {
      ReceivedRequest entry = LogEntry(reading.request);
      // After a malformed request there is no telling where the next one starts, so the rest of
      // the input goes too and, unless stalled, the connection closes once the answer is out.
      connection.input.clear();
      if (stalled_) {
        entry.fault = "stall";
        Log(std::move(entry));
        return;
      }
      entry.status = reading.status;
      Log(std::move(entry));
      connection.output += Status(reading.status).Serialize(reading.request.Header("CSeq"));
      connection.close_after_output = true;
      return;
    }
    connection.input.erase(0, reading.consumed);
    Handle(connection, reading.request);
  }
  // Tested after the loop, so that requests which came just before the peer closed are still
  // handled.
  if (connection.peer_closed) connection.close_after_output = true;
}

void RtspService::Handle(Connection& connection, const RtspRequest& request) {
  ReceivedRequest entry = LogEntry(request);
  // A stalled service reads and logs but stays silent. The request does not count as activity
  // either, as last_request is left alone.
  if (stalled_) {
    entry.fault = "stall";
    Log(std::move(entry));
    return;
  }
  // Whatever the answer will be, even a 401, the request restarts the time-out.
  ConnectionOf(connection).last_request = Clock::now();
  const RtspAnswer answer = Answer(connection, request, &entry.user);
  entry.status = answer.status;
  // Logged before the answer joins the output, so whoever sees the answer can already find the
  // entry.
  Log(std::move(entry));
  connection.output += answer.Serialize(request.Header("CSeq"));
  // After a PLAY this can add the first pictures to the output, behind the answer.
  SendAndSchedule(connection);
}

RtspAnswer RtspService::Answer(Connection& connection, const RtspRequest& request, std::string* user) {
  const std::string& method = request.method;
  if (method == "OPTIONS") {
    RtspAnswer answer;
    answer.headers.emplace_back("Public", kPublic);
    return answer;
  }
  // A keep-alive carries nothing, and is taken without authorization, as OPTIONS is.
  if (method == "GET_PARAMETER" || method == "SET_PARAMETER") return Parameter(connection, request);
  if (method != "DESCRIBE" && method != "SETUP" && method != "PLAY" && method != "TEARDOWN") {
    // 405 is for methods that RTSP defines and this camera does not offer, 501 for the rest.
    RtspAnswer answer = Status(method == "PAUSE" || method == "ANNOUNCE" || method == "RECORD" ? 405 : 501);
    answer.headers.emplace_back("Allow", kPublic);
    return answer;
  }
  RtspAuthorization authorization;
  {
    // The lock covers the whole check because the accounts and the model's name are passed by
    // reference. The mode is read anew each time, so a changed parameter counts from the next
    // request on.
    std::lock_guard lock(state_.mutex);
    const RtspAuthMode mode = RtspAuthModeOf(state_.model.parameters);
    authorization =
        AuthorizeRtspRequest(request, state_.accounts, mode, state_.model.name, ConnectionOf(connection).nonce);
  }
  // The user is left empty on a refusal, so the log entry names none. The nonce stays the same for
  // the connection, so the client can answer the challenge on it.
  if (!authorization.granted) {
    RtspAnswer answer = Status(401);
    answer.headers.emplace_back("WWW-Authenticate", authorization.challenge);
    return answer;
  }
  *user = authorization.user;
  if (method == "DESCRIBE") return Describe(request);
  if (method == "SETUP") return Setup(connection, request);
  if (method == "PLAY") return Play(connection, request);
  return Teardown(connection, request);
}

RtspAnswer RtspService::Describe(const RtspRequest& request) {
  std::optional<RtspTarget> target;
  std::string model;
  {
    std::lock_guard lock(state_.mutex);
    target = ResolveRtspTarget(request.target, state_.model.parameters);
    model = state_.model.name;
  }
  // A track's URL is no stream to describe and gets 404 like an unknown path.
  if (!target || target->track != RtspTrack::kNone) return Status(404);
  const VideoCodec codec = CodecOf(target->address);
  SdpMedia media;
  // Audio goes with stream 0 alone. Setup tests the same, and the two must agree, or a track
  // described here would be refused there.
  media.audio = clips_.audio != nullptr && target->address.stream == 0;
  if (HasVideo(codec)) {
    media.video = codec == VideoCodec::kH264 ? clips_.video.get() : nullptr;
    media.mpeg4 = codec == VideoCodec::kMpeg4 ? clips_.mpeg4.get() : nullptr;
  }
  if (media.video == nullptr && media.mpeg4 == nullptr && !media.audio) return Status(503);  // no clip to stream
  RtspAnswer answer;
  const std::string url_base = RtspUrlBase(request.target, "rtsp://" + address() + ":" + std::to_string(port()));
  // The last "/" matters: a client resolves the control "trackID=1" against this base, and without
  // the slash it would replace the access name instead of following it.
  answer.headers.emplace_back("Content-Base", url_base + "/" + target->address.access_name + "/");
  answer.content_type = "application/sdp";
  answer.body = SessionDescription(media, model, address());
  return answer;
}

RtspAnswer RtspService::Setup(Connection& connection, const RtspRequest& request) {
  RtspConnection& rtsp = ConnectionOf(connection);
  std::optional<RtspTarget> target;
  {
    std::lock_guard lock(state_.mutex);
    target = ResolveRtspTarget(request.target, state_.model.parameters);
  }
  // A known track without a clip behind it is answered like an unknown path.
  if (!target || (target->track == RtspTrack::kVideo && !HasVideo(CodecOf(target->address))) ||
      (target->track == RtspTrack::kAudio && (clips_.audio == nullptr || target->address.stream != 0))) {
    return Status(404);
  }
  if (target->track == RtspTrack::kNone) return Status(459);  // a stream is set up track by track
  const std::string id = SessionIdOf(request);
  // A SETUP without a Session header passes here even when the connection has a session, and its
  // track is added to that one.
  if (!id.empty() && (rtsp.session == nullptr || rtsp.session->id() != id)) return Status(454);
  if (rtsp.session != nullptr) {
    const RtspStreamAddress& address = rtsp.session->address();
    // A session carries one stream; its tracks must share channel and stream number.
    if (address.channel != target->address.channel || address.stream != target->address.stream) return Status(459);
    // Tracks are added before PLAY and once each. To change a track's transport the client has to
    // tear the session down first.
    if (rtsp.session->playing() || rtsp.session->Find(target->track) != nullptr) return Status(455);
  }

  const std::string* header = request.Header("Transport");
  auto transport = header != nullptr ? ChooseTransport(*header) : std::nullopt;
  if (!transport) return Status(461);
  std::unique_ptr<UdpPair> udp;
  if (transport->interleaved) {
    if (!transport->channels_given) {
      // Default channels follow the track number: video (1) gets 0 and 1, audio (2) gets 2 and 3.
      transport->rtp_channel = static_cast<std::uint8_t>(2 * (static_cast<int>(target->track) - 1));
      transport->rtcp_channel = static_cast<std::uint8_t>(transport->rtp_channel + 1);
    }
    const RtspSession::Track* other =
        rtsp.session == nullptr
            ? nullptr
            : rtsp.session->Find(target->track == RtspTrack::kVideo ? RtspTrack::kAudio : RtspTrack::kVideo);
    // On a shared connection the channel number is all that tells the packets apart. If video was
    // given 2-3 and audio names no channels, audio's default of 2 collides and is answered with
    // 461.
    if (other != nullptr && other->transport.interleaved &&
        (other->transport.rtp_channel == transport->rtp_channel ||
         other->transport.rtcp_channel == transport->rtp_channel)) {
      return Status(461);
    }
  } else {
    std::string reason;
    // The ports are opened before a session is made, so a failure leaves no empty session behind.
    udp = UdpPair::Open(address(), &reason);
    if (udp == nullptr) {
      std::fprintf(stderr, "corvane-camera: RTSP SETUP over UDP: %s\n", reason.c_str());
      return Status(500);
    }
    udp->SetDestination(rtsp.peer, transport->client_rtp_port);
  }
  if (rtsp.session == nullptr) {
    // The first accepted SETUP makes the session; its ID is the first 16 of a nonce's 32 hex
    // digits.
    rtsp.session = std::make_unique<RtspSession>(NewNonce().substr(0, 16), target->address, clips_, framing_,
                                                 CodecOf(target->address));
  }
  const RtspSession::Track& track =
      rtsp.session->Add(target->track, *transport, std::move(udp), random_, options_.first_sequence);
  RtspAnswer answer;
  answer.headers.emplace_back("Session", SessionHeader(rtsp.session->id()));
  answer.headers.emplace_back("Transport", TransportAnswer(track));
  return answer;
}

RtspAnswer RtspService::Play(Connection& connection, const RtspRequest& request) {
  RtspConnection& rtsp = ConnectionOf(connection);
  // Unlike SETUP, PLAY needs the header: without it the ID is empty and does not match.
  if (rtsp.session == nullptr || SessionIdOf(request) != rtsp.session->id()) return Status(454);
  std::optional<RtspTarget> target;
  {
    std::lock_guard lock(state_.mutex);
    target = ResolveRtspTarget(request.target, state_.model.parameters);
  }
  if (!target) return Status(404);
  // The track is not looked at, so a PLAY on a track's URL starts the whole session.
  if (target->address.channel != rtsp.session->address().channel ||
      target->address.stream != rtsp.session->address().stream) {
    return Status(459);
  }
  Clock::duration delay{0};
  // Puts off the start by a random time below start_spread, so that clients which connect together
  // do not get their pictures in step. A spread of zero must skip this, as the upper bound would
  // be -1, below the lower one.
  if (options_.start_spread.count() > 0) {
    const auto spread = std::chrono::duration_cast<Clock::duration>(options_.start_spread).count();
    delay = Clock::duration(std::uniform_int_distribution<Clock::rep>(0, spread - 1)(random_));
  }
  rtsp.session->Play(Clock::now() + delay);
  const std::string url_base = RtspUrlBase(request.target, "rtsp://" + address() + ":" + std::to_string(port()));
  RtspAnswer answer;
  answer.headers.emplace_back("Session", SessionHeader(rtsp.session->id()));
  answer.headers.emplace_back("Range", "npt=0.000-");
  answer.headers.emplace_back("RTP-Info", rtsp.session->RtpInfo(url_base + "/" + target->address.access_name));
  return answer;
}

RtspAnswer RtspService::Parameter(Connection& connection, const RtspRequest& request) {
  RtspConnection& rtsp = ConnectionOf(connection);
  const std::string id = SessionIdOf(request);
  // A keep-alive without a Session header is accepted even before SETUP; Handle has already
  // restarted the time-out.
  if (!id.empty() && (rtsp.session == nullptr || rtsp.session->id() != id)) return Status(454);
  // A keep-alive has no body; the camera offers no parameters to get or set.
  RtspAnswer answer = Status(request.body.empty() ? 200 : 451);
  if (!id.empty()) answer.headers.emplace_back("Session", SessionHeader(id));
  return answer;
}

RtspAnswer RtspService::Teardown(Connection& connection, const RtspRequest& request) {
  RtspConnection& rtsp = ConnectionOf(connection);
  if (rtsp.session == nullptr || SessionIdOf(request) != rtsp.session->id()) return Status(454);
  // The connection stays open, and another SETUP on it can make a new session.
  rtsp.session.reset();
  return Status(200);
}

std::string RtspService::SessionHeader(const std::string& id) const {
  // Rounded up, so the client is not told a shorter time than the real one: 1500 ms is announced
  // as 2 and 300 ms as 1. The minimum of 1 matters for a time-out of zero.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(options_.session_timeout).count();
  return id + ";timeout=" + std::to_string(std::max<decltype(seconds)>(seconds, 1));
}

// With event-block framing every connection can time out; with the older framing one that is
// playing is exempt, however long the client stays silent.
bool RtspService::TimesOut(Connection& connection) const {
  const RtspConnection& rtsp = ConnectionOf(connection);
  return framing_ == RtpFraming::kEventBlock || rtsp.session == nullptr || !rtsp.session->playing();
}

void RtspService::OnWake(Connection& connection) {
  // While stalled the time-out waits; pictures still fall due, and are dropped.
  if (!stalled_ && TimesOut(connection) &&
      Clock::now() - ConnectionOf(connection).last_request >= options_.session_timeout) {
    connection.close_now = true;  // the session, if any, ends with the connection
    return;
  }
  // A wake may also be for a picture that is due, so one that comes before the deadline sends and
  // sets the next.
  SendAndSchedule(connection);
}

void RtspService::SendAndSchedule(Connection& connection) {
  RtspConnection& rtsp = ConnectionOf(connection);
  if (connection.close_after_output) {  // the peer is gone, or the last answer is out
    // Nothing is left to send later, so the connection asks for no further wake.
    connection.wake = Clock::time_point::max();
    return;
  }
  // Read once, so that the deadline and Send go by the same value if SetStalled changes it
  // meanwhile.
  const bool stalled = stalled_;
  Clock::time_point next =
      stalled || !TimesOut(connection) ? Clock::time_point::max() : rtsp.last_request + options_.session_timeout;
  if (rtsp.session != nullptr && rtsp.session->playing()) {
    CameraEvents events;
    {
      std::lock_guard lock(state_.mutex);
      // Copied, so that the mutex is free while the session sends.
      events = state_.events;
      // The counts are compared for difference, so several corruptions since the last look set the
      // flag once. One ordered before PLAY is noticed at the first sending after it.
      if (state_.corruptions != rtsp.corruptions_seen) {
        rtsp.corruptions_seen = state_.corruptions;
        rtsp.corrupt = true;
      }
    }
    RtspSession& session = *rtsp.session;
    // The session counts in totals while the state adds up all connections, so the growth alone is
    // added: from 120 to 123 adds 3.
    const std::uint64_t sent = session.pictures_sent();
    const std::uint64_t dropped = session.pictures_dropped();
    next = std::min(next, session.Send(Clock::now(), events, connection.output, stalled, rtsp.corrupt));
    if (session.pictures_sent() != sent || session.pictures_dropped() != dropped) {
      std::lock_guard lock(state_.mutex);
      state_.pictures.sent += session.pictures_sent() - sent;
      state_.pictures.dropped += session.pictures_dropped() - dropped;
    }
  }
  connection.wake = next;
}

void RtspService::Log(ReceivedRequest entry) {
  {
    std::lock_guard lock(state_.mutex);
    state_.rtsp_requests.push_back(std::move(entry));
  }
  // Notified after the lock is released, so that a woken waiter does not run straight into it.
  state_.requests_changed.notify_all();
}

void RtspService::SetStalled(bool stalled) {
  // Goes on only when a stall ends. Starting one needs no more than the flag, which the handlers
  // read for themselves.
  if (stalled_.exchange(stalled) == stalled || stalled) return;
  Call([this] {
    const Clock::time_point now = Clock::now();
    ForEachConnection([now](Connection& connection) {
      ConnectionOf(connection).last_request = now;  // the time-out starts again
      // A stalled connection has no time-out wake set, so without this an idle one would not get
      // its deadline back.
      connection.wake = now;
    });
  });
}

void RtspService::CloseConnections() {
  Call([this] { ForEachConnection([](Connection& connection) { connection.close_now = true; }); });
}

void RtspService::Restart(std::chrono::milliseconds refuse_for) {
  Call([this, refuse_for] {
    ForEachConnection([](Connection& connection) {
      connection.reset = true;
      connection.close_now = true;
    });
    StopListening();
    // Set before OnService, which sees a time still ahead and asks for a wake then; with a refusal
    // of zero it listens again at once.
    refuse_until_ = Clock::now() + refuse_for;
    OnService();
  });
}

void RtspService::SendGarbage(std::string bytes) {
  Call([this, bytes = std::move(bytes)] {
    ForEachConnection([&bytes](Connection& connection) {
      if (connection.close_now || connection.close_after_output) return;
      // Raw bytes without a '$' header or a status line, put between whatever answers and frames
      // are already in the output.
      connection.output += bytes;
      const RtspSession* session = ConnectionOf(connection).session.get();
      if (session == nullptr) return;
      for (const RtspTrack kind : {RtspTrack::kVideo, RtspTrack::kAudio}) {
        const RtspSession::Track* track = session->Find(kind);
        // Interleaved tracks have no UdpPair and got the bytes through the connection above.
        if (track != nullptr && track->udp != nullptr) track->udp->Send(bytes);
      }
    });
  });
}

void RtspService::OnService() {
  // The minimum time point stands for "not refusing", so an ordinary call ends here.
  if (refuse_until_ == Clock::time_point::min()) return;
  const Clock::time_point now = Clock::now();
  std::string error;
  if (now < refuse_until_) {
    service_wake = refuse_until_;
  } else if (ResumeListening(&error)) {
    refuse_until_ = Clock::time_point::min();
  } else {
    std::fprintf(stderr, "corvane-camera: RTSP service cannot listen again: %s\n", error.c_str());
    // refuse_until_ stays in the past, so the next call tries again, 100 ms later, until listening
    // works.
    service_wake = now + kListenRetry;
  }
}

}  // namespace corvane::camera_sim
