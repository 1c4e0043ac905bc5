// The last-error record, and the two callbacks through which a transport reports errors and its connection.
#include <string>

#include "platform/clock.h"
#include "rtsp/session/dovra_rtsp_command_handler.h"

namespace {

constexpr std::int32_t kFirstWarningCode = 2001;
constexpr std::int32_t kLastWarningCode = 2004;
constexpr int kTransportNotFound = 404;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

}  // namespace

bool DovraRtspCommandHandler::IsWarningCode(std::uint32_t code) {
  const auto value = static_cast<std::int32_t>(code);
  return value >= kFirstWarningCode && value <= kLastWarningCode;
}

bool DovraRtspCommandHandler::IsErrorCode(std::uint32_t code) { return code != 0 && !IsWarningCode(code); }

void DovraRtspCommandHandler::SetLastError(std::uint32_t code, const char* step, const char* detail) {
  std::string text = step != nullptr ? step : "";
  if (detail == nullptr || *detail == '\0') {
    text += " error code " + std::to_string(static_cast<std::int32_t>(code));
  } else {
    text += ": ";
    text += detail;
  }
  last_error_.text = std::move(text);
  last_error_.code = code;
}

SessionError DovraRtspCommandHandler::TakeLastError() {
  SessionError taken = std::move(last_error_);
  last_error_ = SessionError{};
  return taken;
}

void DovraRtspCommandHandler::OnTransportError(int code, const std::string& text) {
  if (code == kTransportNotFound) use_404_fallback_ = true;
  const char* name = transport_ ? transport_->GetName() : "";
  SetLastError(static_cast<std::uint32_t>(code), name, text.c_str());
}

void DovraRtspCommandHandler::OnConnectionStatus(transport::EConnectionStatus status,
                                                 transport::EConnectionErrorCode /*error*/) {
  StampActivity();
  // A transport left over from a closed session still reports; its news would start a session that the
  // owner did not open.
  if (!HasSession()) return;
  if (status == transport::kConnected) {
    state_ = SessionState::kTransportBack;
  } else if (status == transport::kNotConnected) {
    state_ = SessionState::kTransportRetrying;
  }
}

bool DovraRtspCommandHandler::IsIdleFor(std::int64_t seconds) {
  return corvane::clock::WallNs() - last_activity_ns_ > seconds * kNsPerSecond;
}

void DovraRtspCommandHandler::StampActivity() { last_activity_ns_ = corvane::clock::WallNs(); }
