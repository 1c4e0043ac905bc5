// One socket of a CConnection: its descriptor, a fixed send buffer, a growing receive buffer and the window
// during which a restarted connection waits before it connects again.
//
// The record is plain data for its connection and for the owner that drives the connection through select:
// the owner writes a request into the send buffer and sets the offsets, calls Send and Receive when select
// says so, and moves the offsets by what they report. Receive keeps one byte free after the received bytes,
// so the owner can always end them with a NUL and read them as one text. Loop thread only.
#ifndef CORVANE_NETWORK_CONNECTION_CONNECTION_SOCKET_H_
#define CORVANE_NETWORK_CONNECTION_CONNECTION_SOCKET_H_

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The current wall-clock time in whole seconds, the unit of the connect window and of last activity.
std::time_t ConnectionClockSeconds();

class ConnectionSocket {
 public:
  // The record type given to the constructor chooses the receive buffer's initial size: 1 and 3 give 4096
  // bytes, 2 gives 524288 (the stream classes), any other value 131072 (the configuration connection).
  enum Type : std::int32_t {
    kTypeConfig = 0,
    kTypeSmall = 1,
    kTypeMedia = 2,
    kTypeSmallControl = 3,
  };
  static constexpr std::size_t kSendBufferSize = 1024;
  static constexpr std::size_t kReceiveGrowth = 32768;
  static constexpr std::size_t kReceiveLowWater = 4096;
  static constexpr std::size_t kReceiveLimit = 4194304;

  explicit ConnectionSocket(std::int32_t type);
  ConnectionSocket(const ConnectionSocket&) = delete;
  ConnectionSocket& operator=(const ConnectionSocket&) = delete;
  // Closes a descriptor that is still open, as Close does.
  ~ConnectionSocket() { Close(); }

  // Sends the bytes between send_begin and send_end once, without blocking; the count, or -1 with errno.
  // With nothing pending returns -1 without a system call, `empty` true and the pending count in `pending`.
  // Never moves send_begin.
  std::int32_t Send(bool& empty, std::uint64_t& pending);

  // Receives once, without blocking, into the free part of the buffer after growing it when less than 4096
  // bytes are free; the count, 0 at orderly shutdown, or -1 with errno. With no room left returns -1 without
  // a system call, `full` true and `remaining` 0. Never changes receive_used.
  std::int32_t Receive(bool& full, std::uint64_t& remaining);

  // Closes the descriptor when open (with a log line) and clears the interest flags, receive_used and the
  // send offsets. Keeps the connect window, last activity and the buffer's size.
  void Close();

  // While the window is open: whether fewer than SecondsPerConnect seconds have passed since it opened. The
  // first test after that closes the window for good.
  bool IsWithinConnectWindow();

  // The receive buffer's room: its size less receive_used and the byte kept for the NUL.
  std::int64_t ReceiveRoom() const;

  std::int32_t descriptor = -1;
  std::string name;
  std::array<char, kSendBufferSize> send_buffer{};
  std::uint64_t send_begin = 0;
  std::uint64_t send_end = 0;
  std::uint8_t wants_write = 0;
  std::vector<char> receive_buffer;
  std::uint64_t receive_used = 0;
  std::uint8_t wants_read = 0;
  std::uint8_t connect_window = 0;
  std::time_t connect_window_start = 0;
  std::time_t last_activity = 0;
  std::uint8_t inactivity_watch = 1;

 private:
  // The room after the growth rule: grows the buffer by 32768 zero bytes when less than 4096 are free and
  // the limit allows it, else logs that the limit was reached.
  std::int64_t FreeSpaceAfterGrowth();
};

#endif  // CORVANE_NETWORK_CONNECTION_CONNECTION_SOCKET_H_
