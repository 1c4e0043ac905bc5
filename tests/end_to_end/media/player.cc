/*
 * Plays one path from an RTSP server on loopback and records what comes back. Run sends OPTIONS
 * and then loops over PumpOnce; each reply handler sends the next request, from DESCRIBE through
 * one SETUP per stream to PLAY. While the streams flow, every unit is copied into the outcome,
 * keep-alives go out, and the caller's condition or the time limit leads to TEARDOWN. The handlers
 * and the loop share phase_, which decides what a time-out or an error means at that moment.
 * Whatever way the play ends, CloseMedia takes the objects down in a fixed order before the
 * outcome is returned.
 */
#include "end_to_end/media/player.h"

#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>

#include "end_to_end/media/tunnel_carrier.h"
#include "platform/media/env/authenticator.h"
#include "platform/media/env/task_scheduler.h"
#include "platform/media/env/usage_environment.h"
#include "platform/media/session/media_session.h"
#include "platform/media/transport/groupsock_transport.h"
#include "platform/media/transport/options.h"
#include "platform/media/transport/rtsp_client.h"
#include "platform/media/transport/streamsock_transport.h"
#include "platform/select/select_sets.h"

namespace corvane::test::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using transport::TransportRTSPClient;

// The room each stream has for one unit: 2,097,152 bytes, well above the key frame of about 800 kB
// in the burst test. AfterGetting copies no more than this.
constexpr unsigned kUnitBufferBytes = 2 * 1024 * 1024;
// What the session driver waits in select when nothing is ready.
constexpr std::int64_t kSelectTimeoutNs = 1'000'000'000;
// Counted from the sending of TEARDOWN, apart from the request's limit, because the limit itself
// may be what starts the teardown.
constexpr std::chrono::seconds kTeardownLimit{5};

// kSetup lasts for all the SETUPs together. kDone says that the teardown is over, not that it
// succeeded: torn_down in the outcome tells that. kDone and kFailed both end the loop in Run.
enum class Phase { kOptions, kDescribe, kSetup, kPlay, kStreaming, kTeardown, kDone, kFailed };

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::kOptions: return "OPTIONS";
    case Phase::kDescribe: return "DESCRIBE";
    case Phase::kSetup: return "SETUP";
    case Phase::kPlay: return "PLAY";
    case Phase::kStreaming: return "streaming";
    case Phase::kTeardown: return "TEARDOWN";
    case Phase::kDone: return "done";
    case Phase::kFailed: return "failed";
  }
  return "?";
}

// Puts a reply on one line of the log: "200 OK\r\nCSeq: 2" becomes "200 OK |CSeq: 2". Text beyond
// 600 characters is cut and marked with dots, and a null text is allowed.
std::string Shortened(const char* text) {
  std::string value = text ? text : "(null)";
  for (char& c : value) {
    if (c == '\r') c = ' ';
    if (c == '\n') c = '|';
  }
  return value.size() > 600 ? value.substr(0, 600) + "..." : value;
}

std::string Scheme(Carrier carrier) {
  switch (carrier) {
    case Carrier::kTcp: return "rtsp";
    case Carrier::kUdp: return "rtspu";
    case Carrier::kHttpTunnel: return "rtsph";
    case Carrier::kHttpsTunnel: return "rtsphs";
  }
  return "rtsp";
}

// One object serves one play. It must not be copied or moved, since the players() map, the sinks
// and the transport's callbacks all hold its address.
class Player {
 public:
  explicit Player(const PlayRequest& request);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  PlayOutcome Run();

 private:
  // What one stream's source gets as its callback data. Each sink is allocated on its own, so its
  // address stays the same while sinks_ grows. The buffer belongs to the sink; the source does
  // not.
  struct Sink {
    Player* player;
    std::size_t stream;
    FramedSource* source;
    std::unique_ptr<std::uint8_t[]> buffer{new std::uint8_t[kUnitBufferBytes]};
  };

  // The client's handlers are plain functions: the player is found by its client.
  static Player* Of(TransportRTSPClient* client);
  static void OnOptions(TransportRTSPClient* client, int result, char* text);
  static void OnDescribe(TransportRTSPClient* client, int result, char* text);
  static void OnSetup(TransportRTSPClient* client, int result, char* text);
  static void OnPlay(TransportRTSPClient* client, int result, char* text);
  static void OnKeepAlive(TransportRTSPClient* client, int result, char* text);
  static void OnTeardown(TransportRTSPClient* client, int result, char* text);
  static void AfterGetting(void* data, unsigned size, unsigned truncated, timeval presentation, unsigned duration_us,
                           timeval second, ext::FrameFlags flags);
  static void OnSourceClosed(void* data);

  std::shared_ptr<transport::BaseTransport> MakeTransport();
  // A line of the log, with the milliseconds since the play began.
  void Note(const std::string& line) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
    outcome_.log.push_back("+" + std::to_string(ms) + " ms " + line);
  }
  void Fail(const std::string& error);
  bool Replied(const char* request, int result, char* text, std::unique_ptr<char[]>& owned);
  void SetupNext();
  void StartPlaying();
  void SendKeepAlive();
  void Teardown();
  void CloseMedia();
  void PumpOnce();
  // Copies what the layer shows of itself (RTCP synchronisation, its text) into the outcome.
  void Observe();

  PlayRequest request_;
  PlayOutcome outcome_;
  Clock::time_point start_ = Clock::now();
  std::unique_ptr<TunnelLoop> tunnel_;  // for the tunnel carriers: the plug-in's executor, which carries them
  Phase phase_ = Phase::kOptions;
  // Held as plain pointers and released by hand in the destructor, the environment before the
  // scheduler it was made on.
  FdSetTaskScheduler* scheduler_ = nullptr;
  UsageEnvironment* env_ = nullptr;
  ::Authenticator authenticator_;
  std::shared_ptr<transport::BaseTransport> transport_;
  TransportRTSPClient* client_ = nullptr;
  transport::TransportMediaSession* session_ = nullptr;
  // Index i means the same stream here, in outcome_.streams and in sinks_. OnDescribe and
  // StartPlaying append in step to keep it so.
  std::vector<MediaSubsession*> subsessions_;  // those initiated, in the order of the description
  std::vector<std::unique_ptr<Sink>> sinks_;
  // Already one past the stream whose SETUP is waiting for its reply.
  std::size_t next_setup_ = 0;
  SelectSets sets_;
  // Also tells the next pass how far the sets were used, so it must keep its value until they are
  // cleared.
  int highest_ = -1;
  Clock::time_point teardown_deadline_{};
  // Set in OnPlay and used up by Run, so that the sleep happens once, in the loop, and not inside
  // the client's callback.
  bool stall_pending_ = false;
  Clock::time_point next_keep_alive_{};

  // An entry lives from the client's creation in Run until CloseMedia. The reply handlers use what
  // Of finds without testing it, so the entry has to stay as long as a reply can come.
  static std::map<TransportRTSPClient*, Player*>& players() {
    static std::map<TransportRTSPClient*, Player*> map;
    return map;
  }
};

Player::Player(const PlayRequest& request) : request_(request) {
  scheduler_ = FdSetTaskScheduler::createNew();
  env_ = BasicUsageEnvironment::createNew(*scheduler_);
  // Without a user name the authenticator stays as it was constructed, and the request's password
  // is not used.
  if (!request_.user.empty()) authenticator_.setUsernameAndPassword(request_.user.c_str(), request_.password.c_str());
}

// The order matters: the session and client go first because they were built on the transport and
// the environment, then the transport before the tunnel loop that may have made it, then the
// environment, and the scheduler last. After a normal Run, CloseMedia finds nothing left to close.
Player::~Player() {
  CloseMedia();
  transport_.reset();
  tunnel_.reset();
  env_->reclaim();
  delete scheduler_;
}

Player* Player::Of(TransportRTSPClient* client) {
  auto it = players().find(client);
  return it == players().end() ? nullptr : it->second;
}

std::shared_ptr<transport::BaseTransport> Player::MakeTransport() {
  transport::ContentStreamUri uri;
  uri.scheme = Scheme(request_.carrier);
  uri.host = "127.0.0.1";
  uri.port = request_.port;
  uri.port_text = std::to_string(request_.port);
  uri.path = request_.path;
  uri.user = request_.user;
  uri.password = request_.password;

  const bool udp = request_.carrier == Carrier::kUdp;
  // Both tunnels count as TCP here and differ in the scheme and in "secure". For the HTTPS tunnel
  // the scheme is rtsphs, the options start with "IP=V4,Protocol=tcp", and secure is "true".
  auto options =
      std::make_shared<transport::Options>(std::string("IP=V4,Protocol=") + (udp ? "udp" : "tcp") + ",RBuffSize=50000");
  options->Upsert("http_version", "1.0");
  options->Upsert("user_agent", "Corvane end-to-end");
  options->Upsert("backchannel_audio", "0");
  options->Upsert("secure", request_.carrier == Carrier::kHttpsTunnel ? "true" : "false");

  // An error reported here is recorded but does not stop the play; a failed connection status does
  // that. From TEARDOWN on it is logged only, so it cannot spoil a finished play.
  auto on_error = [this](int code, const std::string& text) {
    Note("error callback " + std::to_string(code) + " " + text);
    if (phase_ != Phase::kTeardown && phase_ != Phase::kDone)
      outcome_.errors.push_back("transport error " + std::to_string(code) + " " + text);
  };
  auto on_status = [this](transport::EConnectionStatus status, transport::EConnectionErrorCode error) {
    Note("status callback " + std::to_string(status) + " error " + std::to_string(error));
    // Requests queued before the connection was up are sent now. The client is null until Run has
    // created it, which happens after the transport exists.
    if (status == transport::kConnected && client_ != nullptr && client_->PendingRequests()) {
      client_->SendPendingRequests();
    }
    if (status == transport::kConnectionFailed && phase_ != Phase::kTeardown && phase_ != Phase::kDone) {
      Fail("the connection failed (error " + std::to_string(error) + ") in phase " + PhaseName(phase_));
    }
  };
  switch (request_.carrier) {
    case Carrier::kTcp:
      return std::make_shared<transport::StreamsockTransport>(*env_, uri, authenticator_, options, on_error, on_status);
    case Carrier::kUdp:
      return std::make_shared<transport::GroupsockTransport>(*env_, uri, authenticator_, options, on_error, on_status);
    case Carrier::kHttpTunnel:
    case Carrier::kHttpsTunnel:
      tunnel_ = std::make_unique<TunnelLoop>();
      return tunnel_->MakeTransport(*env_, uri, authenticator_, options, on_error, on_status);
  }
  return nullptr;
}

// What follows an error depends on the phase. While streaming, a TEARDOWN is sent and the loop
// runs on until its reply or time limit. In an earlier phase the play ends at once, without a
// TEARDOWN. During or after the teardown the error is only recorded.
void Player::Fail(const std::string& error) {
  outcome_.errors.push_back(error);
  Note("FAILED: " + error);
  if (phase_ == Phase::kStreaming) {
    Teardown();
  } else if (phase_ != Phase::kTeardown && phase_ != Phase::kDone) {
    phase_ = Phase::kFailed;
  }
}

// Logs a reply and takes over its text; false when it failed (and the play with it).
bool Player::Replied(const char* request, int result, char* text, std::unique_ptr<char[]>& owned) {
  // Ownership is taken before anything else, so the text is freed when the handler returns, also
  // after a failure, and stays readable until then.
  owned.reset(text);
  Note(std::string(request) + " -> " + std::to_string(result) + " " + Shortened(text));
  if (result == 0) return true;
  // A refused password gives "DESCRIBE failed: 401 ..." if that is the request refused; the
  // authentication test looks for "failed: 401" in the first error.
  Fail(std::string(request) + " failed: " + std::to_string(result) + " " + Shortened(text));
  return false;
}

PlayOutcome Player::Run() {
  start_ = Clock::now();
  // Covers the requests before PLAY as well as the streaming, since it counts from the start of
  // the run.
  const Clock::time_point deadline = start_ + request_.limit;
  transport_ = MakeTransport();
  if (!transport_) {
    outcome_.errors.push_back(std::string("no transport for ") + CarrierName(request_.carrier));
    return outcome_;
  }
  client_ = TransportRTSPClient::createNew(*env_, transport_, 0, "Corvane end-to-end");
  players()[client_] = this;
  Note("OPTIONS " + client_->url());
  // A return of 0 means that no request went into the queue and no reply will come. The phase then
  // becomes kFailed and the loop below is not entered.
  if (client_->sendOptionsCommand(&OnOptions, &authenticator_) == 0) Fail("OPTIONS could not be queued");

  while (phase_ != Phase::kDone && phase_ != Phase::kFailed) {
    const Clock::time_point now = Clock::now();
    if (phase_ == Phase::kStreaming) {
      if (stall_pending_) {
        stall_pending_ = false;
        // This is the thread that reads the sockets, so packets that arrive meanwhile have to wait
        // in them. The time in now was taken before the sleep, so the stall counts against the
        // limit only from the next pass.
        std::this_thread::sleep_for(request_.stall_after_play);
      }
      Observe();
      // Tested before the limit, so a play that has all it needs in the very pass where the time
      // runs out still counts as enough.
      if (request_.enough && request_.enough(outcome_)) {
        outcome_.enough = true;
        Teardown();
        continue;
      }
      if (now >= deadline) {
        Note("the limit came before the streams had all the test waits for");
        Teardown();
        continue;
      }
      if (now >= next_keep_alive_) SendKeepAlive();
    } else if (phase_ == Phase::kTeardown) {
      if (now >= teardown_deadline_) {
        // In this phase Fail records the error but leaves the phase alone, so the break is what
        // ends the loop.
        Fail("no TEARDOWN reply");
        break;
      }
    } else if (now >= deadline) {
      Fail(std::string("no ") + PhaseName(phase_) + " reply before the limit");
      break;
    }
    PumpOnce();
  }
  // Does nothing if OnTeardown has closed everything already. On the other ways out it takes the
  // last look at the session, so it has to come before the outcome is copied.
  CloseMedia();
  outcome_.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
  return outcome_;
}

// One pass of the session driver's loop. The tunnel's transfers run at the end of the pass, so that what
// they deliver is seen by the checks at the top of the next one rather than after a select.
void Player::PumpOnce() {
  // Must come before highest_ is overwritten, as the sets still hold the descriptors of the last
  // pass.
  sets_.Clear(highest_);
  highest_ = scheduler_->fdset(sets_.read(), sets_.write(), sets_.except());
  if (tunnel_) highest_ = std::max(highest_, tunnel_->FdSet(sets_.read(), sets_.write(), sets_.except()));
  outcome_.highest_descriptor = std::max(outcome_.highest_descriptor, highest_);
  // The session's tasks share the scheduler's timer, which shortens the wait as the plug-in's select does.
  const std::int64_t wait_us = (FdSetTaskScheduler::WaitLimitNs(kSelectTimeoutNs) + 999) / 1000;
  // The wait was rounded up to whole microseconds: 1 ns gives 1 us, where rounding down would give
  // 0 and make the loop spin until the task is due. A full second, 1,000,000 us, becomes 1 s and 0
  // us, because tv_usec has to stay below a million.
  timeval timeout{static_cast<time_t>(wait_us / 1'000'000), static_cast<suseconds_t>(wait_us % 1'000'000)};
  if (select(highest_ + 1, sets_.read(), sets_.write(), sets_.except(), &timeout) < 0) {
    // After an error the contents of the sets are not to be relied on, so the pass ends here and
    // the next one fills them anew.
    if (errno == EINTR) return;
    Fail(std::string("select: ") + std::strerror(errno));
    // While streaming, Fail would have started a TEARDOWN, but without a working select its reply
    // could not be read. The phase is set outright so that the loop ends.
    phase_ = Phase::kFailed;
    return;
  }
  scheduler_->perform(sets_.read(), sets_.write(), sets_.except());
  // The handlers run by perform may have ended the play and closed the session and the client, so
  // the phase is looked at again before the tunnel goes on.
  if (tunnel_ && phase_ != Phase::kDone && phase_ != Phase::kFailed) {
    tunnel_->AfterSelect();
    tunnel_->BeforeSelect();
  }
}

void Player::OnOptions(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned;
  if (!self->Replied("OPTIONS", result, text, owned)) return;
  // Decides which request SendKeepAlive uses. A server that lists only SET_PARAMETER does not
  // match, as that word does not contain the one searched for.
  client->get_parameter_supported = std::strstr(owned.get(), "GET_PARAMETER") != nullptr;
  self->phase_ = Phase::kDescribe;
  if (client->sendDescribeCommand(&OnDescribe, &self->authenticator_) == 0) self->Fail("DESCRIBE could not be queued");
}

void Player::OnDescribe(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned;
  if (!self->Replied("DESCRIBE", result, text, owned)) return;
  self->outcome_.sdp = owned.get();
  self->session_ = transport::TransportMediaSession::createNew(*self->env_, self->transport_, owned.get());
  if (self->session_ == nullptr || !self->session_->hasSubsessions()) {
    std::string why;
    for (const std::string& line : self->env_->text()) why += line + "; ";
    return self->Fail("no media session from the description: " + why);
  }
  MediaSubsessionIterator iterator(*self->session_);
  while (MediaSubsession* subsession = iterator.next()) {
    const std::string name = std::string(subsession->mediumName()) + "/" + subsession->codecName();
    // A stream that cannot be initiated is recorded as an error and left out, and the play goes on
    // with the rest. Of three streams whose second fails, the first gets index 0 and the third
    // index 1.
    if (!subsession->initiate(-1)) {
      std::string error = "initiate failed for ";
      error.append(name).append(": ");
      for (const std::string& line : self->env_->text()) error.append(line).append("; ");
      self->outcome_.errors.push_back(std::move(error));
      continue;
    }
    self->Note("initiated " + name);
    self->subsessions_.push_back(subsession);
    const char* config = subsession->fmtp_config();
    self->outcome_.streams.push_back(ReceivedStream{subsession->mediumName(),
                                                    subsession->codecName(),
                                                    subsession->rtpTimestampFrequency(),
                                                    config ? config : "",
                                                    {},
                                                    false});
  }
  if (self->subsessions_.empty()) return self->Fail("no stream could be initiated");
  self->phase_ = Phase::kSetup;
  self->SetupNext();
}

// One SETUP at a time: the second carries the session that the first reply named.
void Player::SetupNext() {
  // With two streams, OnDescribe leads to the first SETUP, its reply to the second, and the second
  // reply finds next_setup_ at 2 and goes on to PLAY.
  if (next_setup_ == subsessions_.size()) return StartPlaying();
  MediaSubsession& subsession = *subsessions_[next_setup_++];
  Note(std::string("SETUP ") + subsession.mediumName() + "/" + subsession.codecName());
  if (client_->sendSetupCommand(subsession, &OnSetup, false, transport_->StreamUsingTcp(), false, true,
                                &authenticator_) == 0) {
    Fail("SETUP could not be queued");
  }
}

void Player::OnSetup(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned;
  if (!self->Replied("SETUP", result, text, owned)) return;
  self->SetupNext();
}

// Every source is asked for its first unit before PLAY is sent, so that a buffer is waiting when
// the first packets arrive.
void Player::StartPlaying() {
  for (std::size_t i = 0; i < subsessions_.size(); ++i) {
    auto* subsession = static_cast<transport::TransportMediaSubsession*>(subsessions_[i]);
    if (!subsession->Register()) outcome_.errors.push_back("Register failed for stream " + std::to_string(i));
    auto sink = std::make_unique<Sink>(Sink{this, i, subsession->readSource()});
    sink->source->getNextFrame(sink->buffer.get(), kUnitBufferBytes, &AfterGetting, sink.get(), &OnSourceClosed,
                               sink.get());
    sinks_.push_back(std::move(sink));
  }
  phase_ = Phase::kPlay;
  Note("PLAY");
  if (client_->sendPlayCommand(*session_, &OnPlay, 0, -1, 1.0f, 1.0f, true, &authenticator_) == 0) {
    Fail("PLAY could not be queued");
  }
}

void Player::OnPlay(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned;
  if (!self->Replied("PLAY", result, text, owned)) return;
  self->outcome_.playing = true;
  self->outcome_.session_timeout = client->sessionTimeoutParameter();
  self->phase_ = Phase::kStreaming;
  self->stall_pending_ = self->request_.stall_after_play.count() > 0;
  // The driver's first keep-alive comes after half the session time-out; this one comes at once, so that a
  // request and its reply cross the stream while it flows.
  self->next_keep_alive_ = Clock::now();
}

void Player::SendKeepAlive() {
  // Half the time-out in whole seconds: 60 gives 30, and 2 gives 1. The floor of 2 keeps a
  // time-out of 0 or 1 from giving an interval of 0, which would send a keep-alive in every pass.
  const unsigned timeout = std::max(2u, client_->sessionTimeoutParameter());
  next_keep_alive_ = Clock::now() + std::chrono::seconds(timeout / 2);
  if (client_->get_parameter_supported) {
    Note("GET_PARAMETER (keep-alive)");
    client_->sendGetParameterCommand(*session_, &OnKeepAlive, "", &authenticator_);
  } else {
    Note("SET_PARAMETER (keep-alive)");
    client_->sendSetParameterCommand(*session_, &OnKeepAlive, "", "", &authenticator_);
  }
}

// Does not go through Replied, because a failed keep-alive is recorded without ending the play.
void Player::OnKeepAlive(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned(text);
  self->Note("keep-alive -> " + std::to_string(result) + " " + Shortened(text));
  if (result == 0)
    ++self->outcome_.keep_alives_answered;
  else
    self->outcome_.errors.push_back("keep-alive failed: " + std::to_string(result) + " " + Shortened(text));
}

// Called while streaming, when the session and the client both exist. The phase changes before the
// request is sent, so an error raised during the sending is only recorded and does not start a
// second teardown.
void Player::Teardown() {
  phase_ = Phase::kTeardown;
  teardown_deadline_ = Clock::now() + kTeardownLimit;
  Note("TEARDOWN");
  if (client_->sendTeardownCommand(*session_, &OnTeardown, &authenticator_) == 0) {
    outcome_.errors.push_back("TEARDOWN could not be queued");
    phase_ = Phase::kDone;
  }
}

// Closes the session and the client from inside the client's own callback, as the session driver does.
void Player::OnTeardown(TransportRTSPClient* client, int result, char* text) {
  Player* self = Of(client);
  std::unique_ptr<char[]> owned(text);
  self->Note("TEARDOWN -> " + std::to_string(result) + " " + Shortened(text));
  self->outcome_.torn_down = result == 0;
  if (result != 0) self->outcome_.errors.push_back("TEARDOWN failed: " + std::to_string(result));
  // Set before closing, so that callbacks the closing may cause are logged and not taken for a
  // failure. The client is gone after CloseMedia and must not be touched again.
  self->phase_ = Phase::kDone;
  self->CloseMedia();
}

// Run calls this before each test of the caller's condition, so the condition sees the present
// state. The environment's text is replaced as a whole each time, not added to.
void Player::Observe() {
  for (std::size_t i = 0; i < subsessions_.size() && i < outcome_.streams.size(); ++i) {
    const transport::TransportRTPSource* source = subsessions_[i]->rtpSource();
    outcome_.streams[i].synchronized = source != nullptr && source->hasBeenSynchronizedUsingRTCP();
  }
  outcome_.environment_text.assign(env_->text().begin(), env_->text().end());
}

// May be called again at any time, since each pointer is cleared once closed. Observe comes first
// because it reads the subsessions, which go with the session. The map outlives the player, so the
// entry is erased with the client and leaves no pointer to a destroyed player.
void Player::CloseMedia() {
  if (session_ != nullptr) Observe();
  if (session_ != nullptr) Medium::close(session_);
  session_ = nullptr;
  subsessions_.clear();
  sinks_.clear();  // after the sources that wrote into their buffers
  if (client_ != nullptr) {
    players().erase(client_);
    Medium::close(client_);
  }
  client_ = nullptr;
}

// Takes one unit and asks for the next. The bytes must be copied before that request, because it
// hands the same buffer back to the source. The copy is capped at the buffer: a size of 3,000,000
// would give 2,097,152 bytes.
void Player::AfterGetting(void* data, unsigned size, unsigned truncated, timeval presentation, unsigned /*duration_us*/,
                          timeval /*second*/, ext::FrameFlags flags) {
  auto* sink = static_cast<Sink*>(data);
  const PlayRequest& request = sink->player->request_;
  if (request.on_unit) request.on_unit(sink->stream, size, static_cast<std::uint32_t>(flags));
  if (request.keep_units) {
    ReceivedStream& stream = sink->player->outcome_.streams[sink->stream];
    // Noted for each unit as it arrives, so that a test can find the first unit that came after a
    // sender report.
    const transport::TransportRTPSource* rtp = sink->player->subsessions_[sink->stream]->rtpSource();
    stream.units.push_back(ReceivedUnit{
        Bytes(sink->buffer.get(), sink->buffer.get() + std::min(size, kUnitBufferBytes)), truncated, presentation,
        static_cast<std::uint32_t>(flags), rtp != nullptr && rtp->hasBeenSynchronizedUsingRTCP()});
  }
  // One request brings one unit; without this line the stream would stop after its first.
  sink->source->getNextFrame(sink->buffer.get(), kUnitBufferBytes, &AfterGetting, sink, &OnSourceClosed, sink);
}

// Only marks the stream. The play goes on until the caller's condition holds or the limit comes.
void Player::OnSourceClosed(void* data) {
  auto* sink = static_cast<Sink*>(data);
  sink->player->outcome_.streams[sink->stream].closed = true;
  sink->player->Note("stream " + std::to_string(sink->stream) + " closed");
}

}  // namespace

const char* CarrierName(Carrier carrier) {
  switch (carrier) {
    case Carrier::kTcp: return "TCP";
    case Carrier::kUdp: return "UDP";
    case Carrier::kHttpTunnel: return "HTTP tunnel";
    case Carrier::kHttpsTunnel: return "HTTPS tunnel";
  }
  return "?";
}

void PrintTo(Carrier carrier, std::ostream* out) { *out << CarrierName(carrier); }

// Gives the tests their failure context. Environment lines may bring their own line end, so one is
// added only where it is lacking. A stream of 250 units shows as "video/H264=250".
std::string PlayOutcome::Describe() const {
  std::ostringstream text;
  text << "log:\n";
  for (const std::string& line : log) text << "  " << line << "\n";
  text << "environment:\n";
  for (const std::string& line : environment_text) text << "  " << line << (line.ends_with('\n') ? "" : "\n");
  text << "errors:\n";
  for (const std::string& line : errors) text << "  " << line << "\n";
  text << "units:";
  for (const ReceivedStream& stream : streams)
    text << " " << stream.medium << "/" << stream.codec << "=" << stream.units.size();
  text << "\n";
  return text.str();
}

// Blocks until the play is over and calls the request's functions on the calling thread. The
// outcome is a copy, made before the player is destroyed.
PlayOutcome Play(const PlayRequest& request) {
  Player player(request);
  return player.Run();
}

}  // namespace corvane::test::e2e
