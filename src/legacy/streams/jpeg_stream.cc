// The MJPEG stream's state machine: one GET, its reply's status line, then the server-push parts.
#include "legacy/streams/jpeg_stream.h"

#include <utility>

#include "legacy/text/error_text.h"
#include "legacy/text/request_text.h"

using corvane::legacy::ErrorText;

namespace {

// The Host line names no camera: the camera serves its stream whatever the line says.
constexpr const char* kHostLine = "Host: 192.168.0.1\r\n";

}  // namespace

CVivotek7000JPEGStream::CVivotek7000JPEGStream(std::uint32_t port, std::uint32_t deviceNumber,
                                               std::uint32_t inputNumber, std::uint32_t streamIndex,
                                               const std::string& accessName, bool wanted, bool startDelay,
                                               DioState* dio)
    : CVivotekStream(corvane::legacy::kCodecJpeg, dio, deviceNumber, inputNumber, streamIndex, wanted, startDelay),
      accessName_(accessName) {
  port_ = port;
  AddSocket(0, ConnectionSocket::kTypeMedia);
  initialised_ = 1;
}

void CVivotek7000JPEGStream::SetName(const std::string& name) {
  name_ = name;
  channel().name = name;
}

bool CVivotek7000JPEGStream::Restart() {
  channel().Close();
  state_ = State::kStartDelay;
  OpenConnectWindow(channel());
  return true;
}

bool CVivotek7000JPEGStream::Process(std::string& error) {
  error.clear();
  switch (state_) {
    case State::kStartDelay: return OnStartDelay();
    case State::kSending: return OnSending(error);
    case State::kAwaitingReply: return OnAwaitingReply(error);
    case State::kStreaming: return DeliverReceived(channel(), seen_, error) || Failed();
    default: return Unsupported(error);
  }
}

bool CVivotek7000JPEGStream::ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed,
                                           std::string& error) {
  return ParseHttpJpeg({reinterpret_cast<const char*>(received.data()), received.size()}, consumed, error);
}

bool CVivotek7000JPEGStream::Fail(std::string& error, std::string text) {
  error = std::move(text);
  return Failed();
}

bool CVivotek7000JPEGStream::Failed() {
  state_ = State::kFailed;
  return false;
}

void CVivotek7000JPEGStream::BuildRequest() {
  BuildAuthorization();
  request_ = "GET /" + accessName_ + "?cam=1&camera=1 HTTP/1.0\r\n";
  request_ += "Accept: */*\r\n";
  request_ += kHostLine;
  request_ += "User-Agent: asynchttp\r\n";
  request_ += "Cache-Control: no-cache\r\n";
  if (!authorization().empty()) request_ += "Authorization: " + authorization() + "\r\n";
  request_ += "\r\n";
}

bool CVivotek7000JPEGStream::OnStartDelay() {
  if (StartDelayOver()) state_ = State::kSending;
  return true;
}

bool CVivotek7000JPEGStream::OnSending(std::string& error) {
  ConnectionSocket& record = channel();
  if (record.descriptor == -1) {
    BuildRequest();
    // The access name is the camera's own answer and goes into the request line as it came.
    if (corvane::legacy::HoldsControlCharacter(accessName_))
      return Fail(error, "The camera's access name holds a control character.");
    std::string reason;
    if (!OpenChannel(record, reason))
      return Fail(error, ErrorText("Failed to establish HTTP channel to %s (%s).", host_.c_str(), reason.c_str()));
    if (!LoadRequest(record, request_, error)) return Failed();
    TraceRequest(request_, "HTTP REQUEST");
  }
  if (SendThenAwait(record, record)) state_ = State::kAwaitingReply;
  return true;
}

bool CVivotek7000JPEGStream::OnAwaitingReply(std::string& error) {
  ConnectionSocket& record = channel();
  bool ok = false;
  std::string status;
  HttpFields fields;
  const std::uint64_t length = ParseHttpResponse(ReceivedCString(record), ok, status, fields, false);
  if (length == 0) return true;
  // What follows the header block is the first part: it stays for the streaming step.
  Consume(record, length);
  if (!ok) return Fail(error, ErrorText("HTTP response failure (%s).", status.c_str()));
  TraceResponse(fields, "HTTP RESPONSE");
  state_ = State::kStreaming;
  seen_ = 0;
  return true;
}
