// The device's select work: the configuration connection's exchange, then the inputs' streaming.
#include <algorithm>

#include "camera/connection/socket_service.h"
#include "camera/device/device.h"
#include "camera/input/input.h"
#include "framework/host/host_interface.h"
#include "platform/select/select_sets.h"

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
    const int fd = record.descriptor;
    if (fd == -1) continue;
    // A failed step ends the exchange, and the walk with it.
    if (corvane::FdIsSet(fd, write) && !Settle(corvane::SendStep(*this, record))) return;
    if (corvane::FdIsSet(fd, read) && !Settle(corvane::ReceiveStep(*this, record))) return;
    if (corvane::FdIsSet(fd, except) && !Settle(corvane::ConnectErrorStep(record))) return;
  }
}

bool CDevice::Settle(const corvane::SocketStepResult& result) {
  if (result.failed) ExchangeFailed();
  if (result.status) SetStatus(*result.status);
  return !result.failed;
}
