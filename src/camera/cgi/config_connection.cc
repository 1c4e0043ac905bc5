#include "camera/cgi/config_connection.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/events/connection_status.h"
#include "framework/util/result_code.h"

namespace {

constexpr std::size_t kMaxErrorText = 255;
constexpr std::size_t kMaxNumberItem = 127;

std::string ErrorText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string ErrorText(const char* format, ...) {
  char text[kMaxErrorText + 1];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

// Bytes that would end or split a query value, or a header line: controls, the blank, '&', '#', '%' and
// everything outside printable ASCII.
bool NeedsEncoding(unsigned char c) { return c <= 0x20 || c >= 0x7F || c == '&' || c == '#' || c == '%'; }

void AppendEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (!NeedsEncoding(c)) {
      out += ch;
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
}

// A request's first line, for the log.
std::string RequestLine(std::string_view request) { return std::string(request.substr(0, request.find("\r\n"))); }

}  // namespace

CHTTPConfigConnection::CHTTPConfigConnection(std::uint32_t device_number) : device_number_(device_number) {
  AddSocket(0, ConnectionSocket::kTypeConfig);
  initialised_ = 1;
}

CHTTPConfigConnection::~CHTTPConfigConnection() = default;

void CHTTPConfigConnection::AddParam(const char* name, std::int32_t value) {
  std::string item;
  AppendEncoded(item, name != nullptr ? name : "");
  item += '=';
  item += std::to_string(value);
  if (item.size() > kMaxNumberItem) item.resize(kMaxNumberItem);
  pending_.push_back(std::move(item));
}

void CHTTPConfigConnection::AddParam(const char* name, const char* value) {
  std::string item;
  AppendEncoded(item, name != nullptr ? name : "");
  item += '=';
  AppendEncoded(item, value != nullptr ? value : "");
  pending_.push_back(std::move(item));
}

void CHTTPConfigConnection::SendRequest(const char* request_line) {
  std::string params;
  for (const std::string& item : pending_) {
    if (!params.empty()) params += '&';
    params += item;
  }
  pending_.clear();

  BuildAuthorization();
  const std::string_view line = request_line != nullptr ? request_line : "";
  std::string text;
  if (line.starts_with("POST")) {
    text.append(line).append(" HTTP/1.0\r\n");
    text.append("Content-Length: ").append(std::to_string(params.size())).append("\r\n");
    text.append("Authorization: ").append(authorization_).append("\r\n\r\n");
    text.append(params).append("\r\n");
  } else if (line.starts_with("GET")) {
    text.append(line);
    if (!params.empty()) text.append("?").append(params);
    text.append(" HTTP/1.0\r\n");
    text.append("Authorization: ").append(authorization_).append("\r\n\r\n");
  } else {
    return;
  }
  queue_.push_back(std::move(text));
}

bool CHTTPConfigConnection::Process(std::string& error) {
  error.clear();
  switch (state_) {
    case State::kIdle: return ProcessIdle(error);
    case State::kSending: return InactivityExpired(error) ? false : ProcessSending();
    case State::kReading: return InactivityExpired(error) ? false : ProcessReading(error);
    case State::kRefused: break;
  }
  if (unsupported_state_reported_ == 0) {
    unsupported_state_reported_ = 1;
    error = "Unsupported process state. Disabling this connection object.";
  }
  return false;
}

bool CHTTPConfigConnection::ProcessIdle(std::string& error) {
  if (queue_.empty()) return true;
  ConnectionSocket& record = socket();
  record.Close();
  std::string reason;
  const int descriptor = CreateSocket(host_, port_, false, reason);
  if (descriptor == -1) {
    error = ErrorText("Failed to establish HTTP channel to %s (%s).", host_.c_str(), reason.c_str());
    return false;
  }
  record.descriptor = descriptor;
  record.send_begin = 0;
  record.send_end = 0;
  record.wants_read = 0;
  record.wants_write = 0;
  record.receive_used = 0;
  record.connect_window = 0;
  record.last_activity = ConnectionClockSeconds();
  record.inactivity_watch = 1;

  const std::string& request = queue_.front();
  if (request.size() > kMaxRequestLength) {
    error = ErrorText("Invalid URL request length - %s.", RequestLine(request).c_str());
    state_ = State::kRefused;
    return false;
  }
  std::memcpy(record.send_buffer.data(), request.data(), request.size());
  record.send_buffer[request.size()] = '\0';
  record.send_end = request.size();
  record.wants_write = 1;
  TraceRequest(request, "CONFIG REQUEST");
  current_request_line_ = RequestLine(request);
  queue_.pop_front();
  state_ = State::kSending;
  return true;
}

bool CHTTPConfigConnection::ProcessSending() {
  ConnectionSocket& record = socket();
  if (record.send_begin != record.send_end) return true;
  state_ = State::kReading;
  record.wants_write = 0;
  record.receive_used = 0;
  record.send_begin = 0;
  record.send_end = 0;
  record.wants_read = 1;
  return true;
}

bool CHTTPConfigConnection::ProcessReading(std::string& error) {
  ConnectionSocket& record = socket();
  if (record.receive_used == 0) return true;
  bool ok = false;
  std::string status_text;
  CameraParams fields;
  const std::uint64_t consumed =
      ParseHttpResponse(record.receive_buffer.data(), ok, status_text, fields, /*parse_body=*/true);
  if (consumed == 0) return true;
  const std::uint64_t kept = record.receive_used - consumed;
  std::memmove(record.receive_buffer.data(), record.receive_buffer.data() + consumed, kept);
  record.receive_used = kept;
  record.receive_buffer[kept] = '\0';

  if (!ok) {
    error = ErrorText("HTTP response failure (%s) - %s.", status_text.c_str(), current_request_line_.c_str());
    SetStatus(ResultFromHttpStatus(static_cast<std::uint32_t>(std::strtoul(status_text.c_str(), nullptr, 10))));
    return false;
  }
  TraceResponse(fields, "HTTP RESPONSE");
  ParseCameraParameters(fields);
  socket().Close();
  state_ = State::kIdle;
  SetStatus(0);
  return true;
}

// A camera that accepts the connection and never answers would hold the exchange, and every request queued
// behind it, for ever.
bool CHTTPConfigConnection::InactivityExpired(std::string& error) {
  ConnectionSocket& record = socket();
  if (record.descriptor == -1 || record.inactivity_watch == 0) return false;
  const long long idle = std::llabs(static_cast<long long>(ConnectionClockSeconds() - record.last_activity));
  if (idle < kInactivitySeconds) return false;
  error = ErrorText("Communication timeout (socket ID %d).", record.descriptor);
  return true;
}

bool CHTTPConfigConnection::Restart() {
  ConnectionSocket& record = socket();
  record.Close();
  state_ = State::kIdle;
  if (record.connect_window == 0) {
    record.connect_window = 1;
    record.connect_window_start = ConnectionClockSeconds();
    record.wants_write = 0;
    record.wants_read = 0;
    record.receive_used = 0;
    record.send_begin = 0;
    record.send_end = 0;
  }
  queue_.clear();
  pending_.clear();
  return true;
}

void CHTTPConfigConnection::EndFailedExchange() {
  socket().Close();
  // Before it is sent a request is still the head of the queue; once loaded it has left the queue.
  if ((state_ == State::kIdle || state_ == State::kRefused) && !queue_.empty()) queue_.pop_front();
  state_ = State::kIdle;
}

void CHTTPConfigConnection::SetName(const std::string& name) {
  name_ = name;
  socket().name = name;
}

void CHTTPConfigConnection::ClearConnectWindow() { socket().connect_window = 0; }

void CHTTPConfigConnection::SetStatus(std::int32_t status) {
  if (status == status_) return;
  status_ = status;
  ChannelIdBlock device{};
  device.device = static_cast<std::int32_t>(device_number_);
  SendChannelStatus(device, status);
}

void CHTTPConfigConnection::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
  BuildAuthorization();
}
