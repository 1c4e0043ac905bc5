// The legacy input's select pass: the stream's step, the inactivity watch, and the socket work that select
// reported. Nothing is retried within a pass: a failure replaces the stream, whose successor waits one
// connect window.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "camera/input/input.h"
#include "framework/host/host_interface.h"
#include "legacy/input/legacy_input_impl.h"
#include "platform/select/select_sets.h"

namespace corvane {

std::int32_t CLegacyInputImpl::PrepareSelect(fd_set* read, fd_set* write, fd_set* except) {
  if (!stream_) return -1;
  // While a socket waits out its connect window the stream neither runs nor is polled.
  if (!stream_->AnySocketWithinConnectWindow()) {
    std::string error;
    if (!stream_->Process(error)) {
      if (!error.empty()) Log(kLogError, "%s: %s", stream_->name().c_str(), error.c_str());
      RecreateStream();
    }
  }
  if (!stream_) return -1;
  if (!stream_->AnySocketWithinConnectWindow()) ReportInactivity();
  if (!stream_ || stream_->AnySocketWithinConnectWindow()) return -1;

  std::int32_t highest = -1;
  for (const auto& [id, record] : stream_->sockets()) {
    const int fd = record->descriptor;
    if (fd == -1) continue;
    if (record->wants_write != 0 && !record->IsWithinConnectWindow() && FdAdd(fd, write)) {
      FdAdd(fd, except);
      highest = std::max(highest, fd);
    }
    if (record->wants_read != 0 && !record->IsWithinConnectWindow() && FdAdd(fd, read)) highest = std::max(highest, fd);
  }
  return highest;
}

// The first watched socket that awaits data and has been silent too long gives the stream up.
bool CLegacyInputImpl::ReportInactivity() {
  const std::time_t now = ConnectionClockSeconds();
  for (const auto& [id, record] : stream_->sockets()) {
    if (record->inactivity_watch == 0 || record->descriptor == -1 || record->wants_read == 0) continue;
    if (std::llabs(static_cast<long long>(now - record->last_activity)) <= kInactivitySeconds) continue;
    Log(kLogError, "%s: Communication timeout (socket ID %d).", record->name.c_str(), record->descriptor);
    RecreateStream();
    return true;
  }
  return false;
}

std::int32_t CLegacyInputImpl::HandleSelect(fd_set* read, fd_set* write, fd_set* except) {
  if (!stream_ || stream_->AnySocketWithinConnectWindow()) return 0;
  for (const auto& [id, socket] : stream_->sockets()) {
    ConnectionSocket& record = *socket;
    const int fd = record.descriptor;
    if (fd == -1) continue;
    // A failure replaces the stream, and its records with it: the pass ends there.
    if (FdIsSet(fd, write) && !Settle(SendStep(*stream_, record))) return 0;
    if (FdIsSet(fd, read) && !Settle(ReceiveStep(*stream_, record))) return 0;
    if (FdIsSet(fd, except) && !Settle(ConnectErrorStep(record))) return 0;
  }
  return 0;
}

bool CLegacyInputImpl::Settle(const SocketStepResult& result) {
  if (result.failed) RecreateStream();
  if (result.status) owner_->SetInputStatus(*result.status);
  return !result.failed;
}

}  // namespace corvane
