/*
 * Moves requests and answers through a stream's socket records and turns received bytes into
 * delivered frames. A request is loaded into the send buffer with write interest; when its two
 * offsets meet, SendThenAwait arms the channel that will carry the answer. Answers are read at the
 * front of the receive buffer and removed with Consume. While streaming, DeliverReceived repeats
 * parse, deliver and consume until the parser uses nothing more. The helpers that change the
 * receive count also put the closing NUL back.
 */
#include "legacy/streams/vivotek_stream.h"

#include <algorithm>
#include <cstring>

#include "framework/events/channel_id_block.h"
#include "framework/events/connection_status.h"
#include "legacy/framing/frame_header.h"
#include "legacy/text/error_text.h"
#include "legacy/text/request_text.h"

namespace {

constexpr std::int32_t kVideoChannelKind = 2;

// The received bytes end with a NUL, so that no text search reads the stale bytes behind them.
void Terminate(ConnectionSocket& channel) {
  // A full buffer grows by one byte: with 4096 bytes used of 4096 it becomes 4097. Growing may
  // move the storage, so views and pointers taken earlier must not be used afterwards.
  if (channel.receive_used >= channel.receive_buffer.size()) channel.receive_buffer.resize(channel.receive_used + 1);
  channel.receive_buffer[channel.receive_used] = '\0';
}

// Leaves the descriptor, connect window, activity time and inactivity watch alone. Unsent and
// unread bytes are both dropped.
void ClearExchange(ConnectionSocket& channel) {
  channel.wants_write = 0;
  channel.wants_read = 0;
  channel.receive_used = 0;
  channel.send_begin = 0;
  channel.send_end = 0;
  Terminate(channel);
}

}  // namespace

CVivotekStream::CVivotekStream(std::uint32_t videoCodec, DioState* dio, std::uint32_t deviceNumber,
                               std::uint32_t inputNumber, std::uint32_t streamIndex, bool wanted, bool startDelay)
    : CVivotekStreamManager(videoCodec, corvane::legacy::kAudioCodecPcmu, dio),
      deviceNumber_(deviceNumber),
      inputNumber_(inputNumber),
      streamIndex_(streamIndex),
      creationTime_(ConnectionClockSeconds()),
      startDelay_(startDelay ? 1 : 0) {
  setFirstKeyFramePending(true);
  // A virtual call made during construction does not reach an override in a class derived from
  // this one.
  SetStreamWanted(wanted);
}

CVivotekStream::~CVivotekStream() {
  // The connected event goes out with the first key frame, so a stream that never delivered one
  // has nothing to take back.
  if (initialised() && !firstKeyFramePending())
    SendChannelConnectionState({kVideoChannelKind, static_cast<std::int32_t>(deviceNumber_),
                                static_cast<std::int32_t>(inputNumber_), static_cast<std::int32_t>(streamIndex_)},
                               0, false);
}

bool CVivotekStream::IsConnected() { return !firstKeyFramePending(); }

void CVivotekStream::SetCredentials(const std::string& user, const std::string& password) {
  user_ = user;
  password_ = password;
}

// In whole seconds: a stream made at 100 waits while the clock reads 100 and may connect at 101,
// so the delay is at most about a second.
bool CVivotekStream::StartDelayOver() const { return startDelay_ == 0 || ConnectionClockSeconds() > creationTime_; }

bool CVivotekStream::Unsupported(std::string& error) {
  // Later calls leave the error text untouched, so it is empty only because the caller cleared it
  // beforehand.
  if (disabledOnce_ == 0) {
    disabledOnce_ = 1;
    error = "Unsupported process state. Disabling this connection object.";
  }
  return false;
}

bool CVivotekStream::OpenChannel(ConnectionSocket& channel, std::string& reason) {
  const int descriptor = CreateSocket(host_, port_, false, reason);
  // On failure the record is left as it was, and its descriptor is not replaced.
  if (descriptor == -1) return false;
  channel.descriptor = descriptor;
  ClearExchange(channel);
  channel.connect_window = 0;
  channel.last_activity = ConnectionClockSeconds();
  channel.inactivity_watch = 1;
  return true;
}

bool CVivotekStream::LoadRequest(ConnectionSocket& channel, std::string_view request, std::string& error) {
  if (request.size() >= ConnectionSocket::kSendBufferSize) {
    channel.wants_write = 0;
    channel.wants_read = 0;
    // The refused request goes into an error text, so its Authorization value is taken out first.
    const std::string shown = corvane::legacy::WithoutAuthorizationValue(request);
    error = corvane::legacy::ErrorText("Invalid URL request length - %s.", shown.c_str());
    return false;
  }
  return LoadBytes(channel, request);
}

bool CVivotekStream::LoadBytes(ConnectionSocket& channel, std::string_view bytes) {
  // The bytes and the NUL behind them must fit.
  if (bytes.size() >= ConnectionSocket::kSendBufferSize) {
    channel.wants_write = 0;
    channel.wants_read = 0;
    return false;
  }
  std::memcpy(channel.send_buffer.data(), bytes.data(), bytes.size());
  channel.send_buffer[bytes.size()] = '\0';
  channel.send_begin = 0;
  channel.send_end = bytes.size();
  // Loading a request also discards unread bytes on the same channel, so an earlier answer cannot
  // be read as the answer to this one.
  channel.receive_used = 0;
  Terminate(channel);
  channel.wants_read = 0;
  // Within the connect window the bytes are loaded but write interest stays off.
  channel.wants_write = channel.IsWithinConnectWindow() ? 0 : 1;
  return true;
}

void CVivotekStream::Idle(ConnectionSocket& channel) { ClearExchange(channel); }

void CVivotekStream::Arm(ConnectionSocket& channel) {
  // Clears the send offsets as well, so a channel may be armed only after its own request has been
  // sent.
  ClearExchange(channel);
  channel.wants_read = channel.IsWithinConnectWindow() ? 0 : 1;
}

void CVivotekStream::Consume(ConnectionSocket& channel, std::uint64_t n) {
  // A count beyond what was received empties the buffer instead of wrapping the subtraction. With
  // 500 bytes received and 180 used, the remaining 320 move to the front; the two ranges can
  // overlap, hence memmove.
  n = std::min(n, channel.receive_used);
  const std::uint64_t rest = channel.receive_used - n;
  if (rest > 0) std::memmove(channel.receive_buffer.data(), channel.receive_buffer.data() + n, rest);
  channel.receive_used = rest;
  Terminate(channel);
}

std::span<const std::uint8_t> CVivotekStream::Received(const ConnectionSocket& channel) {
  return {reinterpret_cast<const std::uint8_t*>(channel.receive_buffer.data()), channel.receive_used};
}

std::string_view CVivotekStream::ReceivedText(const ConnectionSocket& channel) {
  return {channel.receive_buffer.data(), channel.receive_used};
}

const char* CVivotekStream::ReceivedCString(ConnectionSocket& channel) {
  Terminate(channel);
  return channel.receive_buffer.data();
}

bool CVivotekStream::SendThenAwait(ConnectionSocket& sending, ConnectionSocket& awaiting) {
  if (!Sent(sending)) return false;
  if (&sending != &awaiting) Idle(sending);
  Arm(awaiting);
  return true;
}

void CVivotekStream::OpenConnectWindow(ConnectionSocket& channel) {
  // A window that is already open keeps its start time, so repeated restarts do not lengthen the
  // wait.
  if (channel.connect_window != 0) return;
  channel.connect_window = 1;
  channel.connect_window_start = ConnectionClockSeconds();
  ClearExchange(channel);
}

bool CVivotekStream::DeliverReceived(ConnectionSocket& channel, std::uint64_t& seen, std::string& error) {
  // The receive count only grows between two calls, so a count other than the one this call left behind
  // means new bytes, whatever the frames before them used.
  if (channel.receive_used == seen) return true;
  // One receive may hold several frames, so this runs until the parser uses nothing. If 400 bytes
  // of an unfinished frame remain, seen becomes 400, and the next call parses again once the count
  // differs.
  for (;;) {
    std::uint64_t consumed = 0;
    std::string reason;
    if (!ParseReceived(Received(channel), consumed, reason)) {
      error = corvane::legacy::ErrorText("Stream error - %s", reason.c_str());
      return false;
    }
    if (consumed == 0) break;
    // Must follow each parse before the next one, because it delivers the record of the latest
    // parse. It does nothing when that parse gave an empty frame.
    DeliverFrame(deviceNumber_, inputNumber_, streamIndex_);
    Consume(channel, consumed);
  }
  seen = channel.receive_used;
  return true;
}
