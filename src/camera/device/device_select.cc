// The device's select work: the configuration connection's exchange, then the inputs' streaming.
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/host/host_interface.h"
#include "framework/util/result_code.h"
#include "platform/select/select_sets.h"

namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

int CDevice::AddDescriptors(fd_set* read, fd_set* write, fd_set* except) {
  if (GetConfigConnection() != nullptr && !AnySocketWithinConnectWindow()) {
    std::string error;
    if (!Process(error)) {
      if (!error.empty()) Log(kLogError, "%s: %s", name().c_str(), error.c_str());
      ExchangeFailed();
    }
  }
  int highest = -1;
  if (GetConfigConnection() != nullptr && !AnySocketWithinConnectWindow())
    highest = AddConnectionDescriptors(read, write, except);
  if (enabled_ != 0)
    for (const auto& input : inputs_) highest = std::max(highest, input->PrepareSelect(read, write, except));
  return highest;
}

int CDevice::AddConnectionDescriptors(fd_set* read, fd_set* write, fd_set* except) {
  int highest = -1;
  for (const auto& [id, record] : sockets()) {
    const int fd = record->descriptor;
    if (fd == -1) continue;
    if (record->wants_write != 0) {
      corvane::FdAdd(fd, write);
      corvane::FdAdd(fd, except);
    }
    if (record->wants_read != 0) corvane::FdAdd(fd, read);
    highest = std::max(highest, fd);
  }
  return highest;
}

bool CDevice::HandleDescriptors(fd_set* read, fd_set* write, fd_set* except) {
  if (GetConfigConnection() != nullptr && !AnySocketWithinConnectWindow()) ServeConnection(read, write, except);
  for (const auto& input : inputs_) input->HandleSelect(read, write, except);
  return TakeChanged();
}

void CDevice::ServeConnection(fd_set* read, fd_set* write, fd_set* except) {
  for (const auto& [id, socket_record] : sockets()) {
    ConnectionSocket& record = *socket_record;
    if (record.descriptor == -1) continue;
    SocketStep step = SocketStep::kGoOn;
    if (corvane::FdIsSet(record.descriptor, write)) step = SendStep(record);
    if (step == SocketStep::kGoOn && corvane::FdIsSet(record.descriptor, read)) step = ReceiveStep(record);
    if (step == SocketStep::kGoOn && corvane::FdIsSet(record.descriptor, except)) step = ConnectErrorStep(record);
    if (step == SocketStep::kEnded) return;
    if (step == SocketStep::kStopped) {
      ExchangeFailed();
      return;
    }
  }
}

CDevice::SocketStep CDevice::SendStep(ConnectionSocket& record) {
  const int fd = record.descriptor;
  CaptureLocalAddress(fd);
  bool empty = false;
  std::uint64_t pending = 0;
  const std::int32_t sent = record.Send(empty, pending);
  const int error = errno;
  if (sent < 0 && empty) {
    Log(kLogError, "%s: Send failure - buffer overrun (socket ID %d, %d bytes free).", record.name.c_str(), fd,
        static_cast<int>(pending));
    return SocketStep::kStopped;
  }
  if (sent < 0 && WouldBlock(error)) return SocketStep::kGoOn;
  if (sent < 0) {
    Log(kLogError, "%s: Send failure (socket ID %d error %d).", record.name.c_str(), fd, error);
    ExchangeFailed();
    SetStatus(SocketErrorCode(error));
    return SocketStep::kEnded;
  }
  if (sent == 0) {
    Log(kLogError, "%s: Send failure (socket ID %d, camera disconnection).", record.name.c_str(), fd);
    return SocketStep::kStopped;
  }
  record.send_begin += static_cast<std::uint64_t>(sent);
  record.last_activity = ConnectionClockSeconds();
  return SocketStep::kGoOn;
}

CDevice::SocketStep CDevice::ReceiveStep(ConnectionSocket& record) {
  const int fd = record.descriptor;
  CaptureLocalAddress(fd);
  bool full = false;
  std::uint64_t remaining = 0;
  const std::int32_t received = record.Receive(full, remaining);
  const int error = errno;
  if (received < 0 && full) {
    Log(kLogError, "%s: Receive failure - buffer overrun (socket ID %d, %d bytes free).", record.name.c_str(), fd,
        static_cast<int>(remaining));
    return SocketStep::kStopped;
  }
  if (received < 0 && WouldBlock(error)) return SocketStep::kGoOn;
  if (received < 0) {
    Log(kLogError, "%s: Receive failure (socket ID %d error %d).", record.name.c_str(), fd, error);
    return SocketStep::kStopped;
  }
  if (received == 0) {
    Log(kLogError, "%s: Receive failure (socket ID %d, camera disconnection).", record.name.c_str(), fd);
    return SocketStep::kStopped;
  }
  record.receive_used += static_cast<std::uint64_t>(received);
  record.receive_buffer[record.receive_used] = '\0';
  record.last_activity = ConnectionClockSeconds();
  SetStatus(0);
  return SocketStep::kGoOn;
}

CDevice::SocketStep CDevice::ConnectErrorStep(ConnectionSocket& record) {
  const int fd = record.descriptor;
  int pending_error = -1;
  socklen_t length = sizeof(pending_error);
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending_error, &length);
  Log(kLogError, "%s: Socket connect error (socket ID %d, error%d).", record.name.c_str(), fd, pending_error);
  ExchangeFailed();
  SetStatus(SocketErrorCode(pending_error));
  return SocketStep::kEnded;
}
