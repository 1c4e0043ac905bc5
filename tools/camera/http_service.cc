#include "camera/http_service.h"

#include <algorithm>
#include <optional>

#include "camera/cgi.h"
#include "camera/http_request.h"

namespace corvane::camera_sim {
namespace {

struct HttpSession : TcpService::Session {
  enum class Phase { kReading, kDelayed, kAnswered, kStalled };
  Phase phase = Phase::kReading;
  std::string delayed;  // the answer a delay holds back
};

HttpSession& SessionOf(TcpService::Connection& connection) { return static_cast<HttpSession&>(*connection.session); }

// Whether the request is answered at all under a fault of this kind (perhaps late, or in part).
bool ProducesAnswer(Fault::Kind kind) {
  return kind == Fault::Kind::kRefuse || kind == Fault::Kind::kCut || kind == Fault::Kind::kDelay;
}

HttpAnswer Refusal(int status, const std::string& realm) {
  return status == 401 ? UnauthorizedAnswer(realm) : ErrorAnswer(status, "refused");
}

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
  connection.wake = Clock::now() + kIdleLimit;
}

void HttpService::OnInput(Connection& connection) {
  HttpSession& session = SessionOf(connection);
  if (session.phase != HttpSession::Phase::kReading) {
    // One request per connection: what follows it is read and dropped. A peer that leaves a stalled
    // request is gone; one that half-closes still gets a delayed answer.
    connection.input.clear();
    if (connection.peer_closed && session.phase == HttpSession::Phase::kStalled) connection.close_now = true;
    return;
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
    std::lock_guard lock(state_.mutex);
    fault = state_.TakeFault(entry.path);
    if (fault) entry.fault = FaultKindName(fault->kind);
    if (!fault || ProducesAnswer(fault->kind)) {
      const HttpAnswer produced = fault && fault->kind == Fault::Kind::kRefuse
                                      ? Refusal(fault->status, state_.model.name)
                                      : HandleCgiRequest(request, state_, &entry.user);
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
  connection.wake = Clock::time_point::max();
  session.phase = HttpSession::Phase::kAnswered;
  switch (fault ? fault->kind : Fault::Kind::kRefuse) {
    case Fault::Kind::kStall:
      session.phase = HttpSession::Phase::kStalled;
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
    case Fault::Kind::kCut: answer.resize(std::min(answer.size(), fault->cut_after)); break;
    case Fault::Kind::kRefuse:  // also no fault: the answer as it is
      break;
  }
  connection.output = std::move(answer);
  connection.close_after_output = true;
}

void HttpService::OnWake(Connection& connection) {
  HttpSession& session = SessionOf(connection);
  if (session.phase == HttpSession::Phase::kReading) {
    connection.close_now = true;  // idle too long
  } else if (session.phase == HttpSession::Phase::kDelayed) {
    session.phase = HttpSession::Phase::kAnswered;
    connection.output = std::move(session.delayed);
    connection.close_after_output = true;
  }
}

}  // namespace corvane::camera_sim
