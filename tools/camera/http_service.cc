/*
 * Moves each connection through the phases of its HttpSession: OnOpen starts it, OnInput parses
 * what has arrived, and Deliver or StartStream chooses the phase that follows. Ordinary requests
 * go through Answer; stream requests go through OpenStream and StartStream, which hand the
 * connection to a StreamSession. A delay does not block: the answer or the stream's request is
 * parked in the session, connection.wake is set, and OnWake finishes the work. The camera's state
 * and request log are touched only under state_.mutex, while the public stream controls reach the
 * connections through Call.
 */
#include "camera/http_service.h"

#include <algorithm>
#include <optional>

#include "camera/cgi.h"
#include "camera/http_request.h"
#include "camera/stream_session.h"

namespace corvane::camera_sim {
namespace {

// The phase decides which other field is meaningful: delayed in kDelayed, the two delayed_ fields
// in kDelayedStream, stream in kStreaming. OnInput and OnWake therefore look at it before touching
// them.
struct HttpSession : TcpService::Session {
  enum class Phase { kReading, kDelayed, kAnswered, kStalled, kDelayedStream, kStreaming };
  Phase phase = Phase::kReading;
  std::string delayed;  // the answer a delay holds back
  // A stream's request that a delay holds back, with its log entry.
  HttpRequest delayed_stream;
  ReceivedRequest delayed_entry;
  std::unique_ptr<StreamSession> stream;  // kStreaming
};

// The unchecked cast relies on OnOpen having put an HttpSession in the connection.
HttpSession& SessionOf(TcpService::Connection& connection) { return static_cast<HttpSession&>(*connection.session); }

// Whether the request is answered at all under a fault of this kind (perhaps late, or in part).
bool ProducesAnswer(Fault::Kind kind) {
  // kCut and kDelay need the real answer, which Deliver then shortens or holds back. For the other
  // kinds Answer never runs the CGI handler.
  return kind == Fault::Kind::kRefuse || kind == Fault::Kind::kCut || kind == Fault::Kind::kDelay;
}

HttpAnswer Refusal(int status, const std::string& realm) {
  return status == 401 ? UnauthorizedAnswer(realm) : ErrorAnswer(status, "refused");
}

// Leaves status, user and fault for the caller to fill in as they become known.
ReceivedRequest LogEntry(const HttpRequest& request) {
  ReceivedRequest entry;
  entry.method = request.method;
  entry.target = request.target;
  entry.path = request.path();
  entry.query = request.query();
  entry.version = request.version;
  entry.headers = request.headers;
  entry.body = request.body;
  return entry;
}

}  // namespace

void HttpService::OnOpen(Connection& connection) {
  connection.session = std::make_unique<HttpSession>();
  // Set once: OnInput does not move this deadline while it reads, so a request that trickles in
  // still has only kIdleLimit from the opening.
  connection.wake = Clock::now() + kIdleLimit;
}

void HttpService::OnInput(Connection& connection) {
  HttpSession& session = SessionOf(connection);
  if (session.phase == HttpSession::Phase::kStreaming) {
    session.stream->OnInput();
    return;
  }
  if (session.phase == HttpSession::Phase::kDelayedStream) {  // the input waits for the stream
    if (connection.peer_closed) connection.close_now = true;
    return;
  }
  if (session.phase != HttpSession::Phase::kReading) {
    // One request per connection: what follows it is read and dropped. A peer that leaves a stalled
    // request is gone; one that half-closes still gets a delayed answer.
    connection.input.clear();
    if (connection.peer_closed && session.phase == HttpSession::Phase::kStalled) connection.close_now = true;
    return;
  }
  if (streams_.enabled()) {
    // Only the head is parsed here, so a stream starts without waiting for a body. A head that is
    // incomplete, bad or not a stream's falls through to the full read below.
    const RequestReading head = ReadRequest(connection.input, RequestProtocol::kHttp, RequestExtent::kHead);
    if (head.outcome == RequestReading::Outcome::kComplete && streams_.Serves(head.request)) {
      // Removes just the head; bytes behind it stay in the input for the stream's session.
      connection.input.erase(0, head.consumed);
      OpenStream(connection, head.request);
      return;
    }
  }
  const RequestReading reading = ReadRequest(connection.input);
  switch (reading.outcome) {
    case RequestReading::Outcome::kIncomplete:
      if (connection.peer_closed) connection.close_now = true;
      return;
    case RequestReading::Outcome::kBad: {
      ReceivedRequest entry = LogEntry(reading.request);
      entry.status = reading.status;
      {
        // The inner block releases the mutex before the waiters are notified.
        std::lock_guard lock(state_.mutex);
        state_.requests.push_back(std::move(entry));
      }
      state_.requests_changed.notify_all();
      connection.output = ErrorAnswer(reading.status, reading.reason).Serialize();
      connection.close_after_output = true;
      session.phase = HttpSession::Phase::kAnswered;
      connection.input.clear();
      return;
    }
    case RequestReading::Outcome::kComplete:
      connection.input.clear();
      Answer(connection, reading.request);
      return;
  }
}

void HttpService::Answer(Connection& connection, const HttpRequest& request) {
  ReceivedRequest entry = LogEntry(request);
  std::optional<Fault> fault;
  std::string answer;
  {
    // Taking the fault, running the handler and logging share one lock, so the log's order is the
    // order in which requests acted on the state.
    std::lock_guard lock(state_.mutex);
    fault = state_.TakeFault(entry.path);
    if (fault) entry.fault = FaultKindName(fault->kind);
    if (!fault || ProducesAnswer(fault->kind)) {
      const HttpAnswer produced = fault && fault->kind == Fault::Kind::kRefuse
                                      ? Refusal(fault->status, state_.model.name)
                                      : HandleCgiRequest(request, state_, &entry.user);
      // The log records the status produced, even when a cut or a delay means the peer sees it
      // late or in part.
      entry.status = produced.status;
      answer = produced.Serialize();
    }
    state_.requests.push_back(std::move(entry));
  }
  state_.requests_changed.notify_all();
  Deliver(connection, fault, std::move(answer));
}

void HttpService::Deliver(Connection& connection, const std::optional<Fault>& fault, std::string answer) {
  HttpSession& session = SessionOf(connection);
  // Cancels the idle deadline; only the delay case below sets a new one.
  connection.wake = Clock::time_point::max();
  session.phase = HttpSession::Phase::kAnswered;
  // No fault is mapped to kRefuse because both send the answer unchanged.
  switch (fault ? fault->kind : Fault::Kind::kRefuse) {
    case Fault::Kind::kStall:
      session.phase = HttpSession::Phase::kStalled;
      // If the peer has already closed its side, the connection ends now; otherwise OnInput ends
      // it when the peer does.
      connection.close_now = connection.peer_closed;
      return;
    case Fault::Kind::kDrop:
    case Fault::Kind::kReset:
      connection.reset = fault->kind == Fault::Kind::kReset;
      connection.close_now = true;
      return;
    case Fault::Kind::kDelay:
      session.phase = HttpSession::Phase::kDelayed;
      session.delayed = std::move(answer);
      connection.wake = Clock::now() + fault->delay;
      return;
    // The cut counts from the status line. With a 300-byte answer, cut_after 100 leaves 100 bytes
    // and 500 leaves all 300; without the min, resize would pad it with zero bytes.
    case Fault::Kind::kCut: answer.resize(std::min(answer.size(), fault->cut_after)); break;
    case Fault::Kind::kRefuse:  // also no fault: the answer as it is
      break;
  }
  connection.output = std::move(answer);
  connection.close_after_output = true;
}

void HttpService::OpenStream(Connection& connection, const HttpRequest& head) {
  HttpSession& session = SessionOf(connection);
  ReceivedRequest entry = LogEntry(head);
  std::optional<Fault> fault;
  std::string realm;
  {
    std::lock_guard lock(state_.mutex);
    fault = state_.TakeFault(entry.path);
    realm = state_.model.name;
  }
  // A fault set for this path takes precedence; the general stall applies only when there is none.
  if (!fault && streams_.stalled()) fault = Fault::Stall();
  // A cut is passed on to the stream, which has no finished answer to shorten here.
  if (!fault || fault->kind == Fault::Kind::kCut) {
    if (fault) entry.fault = FaultKindName(fault->kind);
    StartStream(connection, head, std::move(entry),
                fault ? std::optional<std::size_t>(fault->cut_after) : std::nullopt);
    return;
  }
  entry.fault = FaultKindName(fault->kind);
  // Authorisation and logging wait too: both happen in StartStream once OnWake runs.
  if (fault->kind == Fault::Kind::kDelay) {
    session.phase = HttpSession::Phase::kDelayedStream;
    session.delayed_stream = head;
    session.delayed_entry = std::move(entry);
    connection.wake = Clock::now() + fault->delay;
    return;
  }
  std::string answer;
  if (fault->kind == Fault::Kind::kRefuse) {
    const HttpAnswer refusal = Refusal(fault->status, realm);
    entry.status = refusal.status;
    answer = refusal.Serialize();
  }
  Log(std::move(entry));
  Deliver(connection, fault, std::move(answer));
}

void HttpService::StartStream(Connection& connection, const HttpRequest& head, ReceivedRequest entry,
                              std::optional<std::size_t> cut_after) {
  HttpSession& session = SessionOf(connection);
  bool authorised = false;
  std::string realm;
  {
    std::lock_guard lock(state_.mutex);
    // The account is used only under the lock; a copy of its name and a flag leave the block.
    const Account* account = AuthoriseRequest(head, state_);
    if (account != nullptr) entry.user = account->user;
    authorised = account != nullptr;
    realm = state_.model.name;
  }
  HttpAnswer refusal;
  // Must run with state_.mutex released, since HttpStreams::Open can lock it itself to resolve the
  // path.
  std::unique_ptr<StreamSession> stream = authorised ? streams_.Open(connection, head, &refusal) : nullptr;
  if (!authorised) refusal = UnauthorizedAnswer(realm);
  if (stream == nullptr) {
    entry.status = refusal.status;
    Log(std::move(entry));
    Deliver(connection, std::nullopt, refusal.Serialize());
    return;
  }
  entry.status = 200;
  Log(std::move(entry));
  // Phase, wake, cut and session.stream are all in place before Start, so whatever Start sets or
  // sends is not overwritten here.
  session.phase = HttpSession::Phase::kStreaming;
  connection.wake = Clock::time_point::max();
  if (cut_after) stream->CutAfter(*cut_after);
  session.stream = std::move(stream);
  session.stream->Start();
}

// Takes state_.mutex itself, so callers must not hold it.
void HttpService::Log(ReceivedRequest entry) {
  {
    std::lock_guard lock(state_.mutex);
    state_.requests.push_back(std::move(entry));
  }
  state_.requests_changed.notify_all();
}

void HttpService::SetStreamsStalled(bool stalled) {
  streams_.SetStalled(stalled);
  // Whatever the service is doing when the stall changes is over when this returns; after a stall the
  // streams look at once for what is due.
  Call([this, stalled] {
    // Stalling needs no work on the connections; the Call alone waits for the service to finish
    // what it is doing.
    if (stalled) return;
    ForEachConnection([](Connection& connection) {
      if (SessionOf(connection).phase == HttpSession::Phase::kStreaming) connection.wake = Clock::now();
    });
  });
}

void HttpService::CloseStreams() {
  Call([this] {
    ForEachConnection([](Connection& connection) {
      if (SessionOf(connection).phase == HttpSession::Phase::kStreaming) connection.close_now = true;
    });
  });
}

void HttpService::SendGarbageOnStreams(std::string bytes) {
  Call([this, bytes = std::move(bytes)] {
    ForEachConnection([&bytes](Connection& connection) {
      // Connections that are about to close are skipped, so nothing is added behind their last
      // output.
      if (SessionOf(connection).phase == HttpSession::Phase::kStreaming && !connection.close_now &&
          !connection.close_after_output)
        connection.output += bytes;
    });
  });
}

void HttpService::OnWake(Connection& connection) {
  HttpSession& session = SessionOf(connection);
  if (session.phase == HttpSession::Phase::kStreaming) {
    session.stream->OnWake();
    return;
  }
  if (session.phase == HttpSession::Phase::kDelayedStream) {
    // A passing value: StartStream sets kStreaming, or Deliver sets kAnswered after a refusal.
    session.phase = HttpSession::Phase::kReading;
    StartStream(connection, session.delayed_stream, std::move(session.delayed_entry), std::nullopt);
    return;
  }
  if (session.phase == HttpSession::Phase::kReading) {
    connection.close_now = true;  // idle too long
  } else if (session.phase == HttpSession::Phase::kDelayed) {
    session.phase = HttpSession::Phase::kAnswered;
    connection.output = std::move(session.delayed);
    connection.close_after_output = true;
  }
}

}  // namespace corvane::camera_sim
