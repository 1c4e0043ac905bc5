#include "network/connection/connection_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "framework/descriptor/plugin_instance.h"
#include "framework/host/host_interface.h"
#include "network/socket/socket_helpers.h"
#include "platform/clock.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::size_t InitialReceiveSize(std::int32_t type) {
  switch (type) {
    case ConnectionSocket::kTypeSmall: return 4096;
    case ConnectionSocket::kTypeMedia: return 524288;
    case ConnectionSocket::kTypeSmallControl: return 4096;
    default: return 131072;
  }
}

}  // namespace

std::time_t ConnectionClockSeconds() { return static_cast<std::time_t>(corvane::clock::WallNs() / kNsPerSecond); }

ConnectionSocket::ConnectionSocket(std::int32_t type)
    : receive_buffer(InitialReceiveSize(type), '\0'), last_activity(ConnectionClockSeconds()) {}

std::int32_t ConnectionSocket::Send(bool& empty, std::uint64_t& pending) {
  empty = false;
  const std::uint64_t count = send_end - send_begin;
  if (static_cast<std::int32_t>(count) < 1) {
    empty = true;
    pending = count;
    return -1;
  }
  // The offsets are the owner's to set; a range outside the buffer is refused rather than read past its end.
  if (send_end > send_buffer.size() || send_begin > send_end) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<std::int32_t>(SendNoSignal(descriptor, send_buffer.data() + send_begin, count));
}

std::int64_t ConnectionSocket::ReceiveRoom() const {
  return static_cast<std::int64_t>(receive_buffer.size()) - static_cast<std::int64_t>(receive_used) - 1;
}

std::int64_t ConnectionSocket::FreeSpaceAfterGrowth() {
  if (ReceiveRoom() < static_cast<std::int64_t>(kReceiveLowWater)) {
    if (receive_buffer.size() + kReceiveLowWater <= kReceiveLimit) {
      receive_buffer.resize(receive_buffer.size() + kReceiveGrowth, '\0');
      Log(kLogInfo, "(%s) : Remaining buffer is less than 4K, increased buffer size to %d", name.c_str(),
          static_cast<int>(receive_buffer.capacity()));
    } else {
      Log(kLogWarning, "(%s) : Max video buffer size of %d has been reached", name.c_str(),
          static_cast<int>(kReceiveLimit));
    }
  }
  return ReceiveRoom();
}

std::int32_t ConnectionSocket::Receive(bool& full, std::uint64_t& remaining) {
  full = false;
  if (static_cast<std::int32_t>(FreeSpaceAfterGrowth()) <= 0) {
    full = true;
    const std::int64_t room = FreeSpaceAfterGrowth();
    remaining = room > 0 ? static_cast<std::uint64_t>(room) : 0;
    return -1;
  }
  const std::int64_t room = FreeSpaceAfterGrowth();
  return static_cast<std::int32_t>(
      recv(descriptor, receive_buffer.data() + receive_used, static_cast<std::size_t>(room), MSG_DONTWAIT));
}

void ConnectionSocket::Close() {
  if (descriptor != -1) {
    Log(kLogInfo, "%s: Closed socket (ID %d).", name.c_str(), descriptor);
    close(descriptor);
    descriptor = -1;
  }
  wants_write = 0;
  wants_read = 0;
  receive_used = 0;
  send_begin = 0;
  send_end = 0;
}

bool ConnectionSocket::IsWithinConnectWindow() {
  if (connect_window == 0) return false;
  const std::time_t seconds = std::llabs(static_cast<long long>(ConnectionClockSeconds() - connect_window_start));
  connect_window = seconds < GetPluginInstance().seconds_per_connect ? 1 : 0;
  return connect_window != 0;
}
