#include "camera/connection/socket_service.h"

#include <sys/socket.h>

#include <cerrno>

#include "framework/host/host_interface.h"
#include "framework/util/result_code.h"

namespace corvane {
namespace {

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

SocketStepResult Failed() { return {true, std::nullopt}; }
SocketStepResult Failed(std::int32_t status) { return {true, status}; }

}  // namespace

SocketStepResult SendStep(CConnection& connection, ConnectionSocket& record) {
  const int fd = record.descriptor;
  connection.CaptureLocalAddress(fd);
  bool empty = false;
  std::uint64_t pending = 0;
  const std::int32_t sent = record.Send(empty, pending);
  const int error = errno;
  if (sent < 0 && empty) {
    Log(kLogError, "%s: Send failure - buffer overrun (socket ID %d, %d bytes free).", record.name.c_str(), fd,
        static_cast<int>(pending));
    return Failed();
  }
  if (sent < 0 && WouldBlock(error)) return {};
  if (sent < 0) {
    Log(kLogError, "%s: Send failure (socket ID %d error %d).", record.name.c_str(), fd, error);
    return Failed(SocketErrorCode(error));
  }
  if (sent == 0) {
    Log(kLogError, "%s: Send failure (socket ID %d, camera disconnection).", record.name.c_str(), fd);
    return Failed();
  }
  record.send_begin += static_cast<std::uint64_t>(sent);
  record.last_activity = ConnectionClockSeconds();
  return {};
}

SocketStepResult ReceiveStep(CConnection& connection, ConnectionSocket& record) {
  const int fd = record.descriptor;
  connection.CaptureLocalAddress(fd);
  bool full = false;
  std::uint64_t remaining = 0;
  const std::int32_t received = record.Receive(full, remaining);
  const int error = errno;
  if (received < 0 && full) {
    Log(kLogError, "%s: Receive failure - buffer overrun (socket ID %d, %d bytes free).", record.name.c_str(), fd,
        static_cast<int>(remaining));
    return Failed();
  }
  if (received < 0 && WouldBlock(error)) return {};
  if (received < 0) {
    Log(kLogError, "%s: Receive failure (socket ID %d error %d).", record.name.c_str(), fd, error);
    return Failed();
  }
  if (received == 0) {
    Log(kLogError, "%s: Receive failure (socket ID %d, camera disconnection).", record.name.c_str(), fd);
    return Failed();
  }
  record.receive_used += static_cast<std::uint64_t>(received);
  record.receive_buffer[record.receive_used] = '\0';
  record.last_activity = ConnectionClockSeconds();
  return {false, 0};
}

SocketStepResult ConnectErrorStep(ConnectionSocket& record) {
  const int fd = record.descriptor;
  int pending_error = -1;
  socklen_t length = sizeof(pending_error);
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending_error, &length);
  Log(kLogError, "%s: Socket connect error (socket ID %d, error%d).", record.name.c_str(), fd, pending_error);
  return Failed(SocketErrorCode(pending_error));
}

}  // namespace corvane
