// What the stream tests share: a camera played on loopback by the test itself, the owner's part of a select
// pass around a stream (as the legacy input runs it), and readers of what the host received.
//
// The tests run on one thread: a pass runs the stream's Process and then the sends and receives that the
// sockets are ready for, and the test plays the camera between passes. Waits are bounded; no test waits
// out a time-out, since the clock is a ManualClock that the test advances.
#ifndef CORVANE_TESTS_LEGACY_STREAMS_STREAM_HARNESS_H_
#define CORVANE_TESTS_LEGACY_STREAMS_STREAM_HARNESS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "legacy/framing/stream_builder.h"
#include "legacy/streams/vivotek_stream.h"
#include "platform/clock.h"
#include "support/host_capture.h"

namespace corvane::legacy::test {

// One accepted connection of the camera.
class PeerConnection {
 public:
  explicit PeerConnection(int descriptor) : descriptor_(descriptor) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // What has arrived until the text holds `until`, waiting a bounded time; the bytes after it stay for the
  // next read.
  std::string ReadUntil(std::string_view until);
  // Exactly n bytes, or fewer when they do not come in time.
  std::string Read(std::size_t n);
  // Whatever has arrived by now, without waiting.
  std::string ReadAvailable();
  void Write(std::string_view bytes);
  void Write(const Bytes& bytes) { Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())); }
  void Close();

 private:
  bool Fill(int timeoutMs);

  int descriptor_;
  std::string pending_;
};

// A listening socket on 127.0.0.1 with a port of the system's choosing.
class LoopbackCamera {
 public:
  LoopbackCamera();
  ~LoopbackCamera();
  LoopbackCamera(const LoopbackCamera&) = delete;
  LoopbackCamera& operator=(const LoopbackCamera&) = delete;

  std::uint16_t port() const { return port_; }
  // The next connection, or null when none comes in time.
  std::unique_ptr<PeerConnection> Accept();

 private:
  int descriptor_ = -1;
  std::uint16_t port_ = 0;
};

// The owner's part of a select pass, as the legacy input plays it: no Process and no I/O while a record is
// within its connect window; otherwise Process, then a send for every record that wants to write and a
// receive for every record that wants to read, as far as the sockets are ready.
class StreamDriver {
 public:
  explicit StreamDriver(CVivotekStream& stream) : stream_(stream) {}

  // One pass; false when Process failed (its text in error()).
  bool Pass();
  // Passes until `done` holds; false when Process failed or the passes ran out first.
  bool RunUntil(const std::function<bool()>& done, int passes = 200);

  const std::string& error() const { return error_; }
  bool failed() const { return failed_; }
  // A receive that found the camera gone.
  bool peerClosed() const { return peerClosed_; }
  // A record that asked to write with nothing to send: a stream that breaks its contract with the owner.
  bool overrun() const { return overrun_; }

 private:
  CVivotekStream& stream_;
  std::string error_;
  bool failed_ = false;
  bool peerClosed_ = false;
  bool overrun_ = false;
};

// Appends bytes to a record's receive buffer as the owner does for a receive, NUL-terminated.
void Deliver(ConnectionSocket& record, std::string_view bytes);
void Deliver(ConnectionSocket& record, const Bytes& bytes);

// A clock for the stream tests, at a whole second.
struct TestClock {
  static constexpr std::int64_t kSecond = 1'000'000'000;
  clock::ManualClock clock{1'000 * kSecond, 1'700'000'000 * kSecond};
  void AdvanceSeconds(std::int64_t seconds) { clock.Advance(seconds * kSecond); }
};

// What the host received, in order: "video" and "audio" records and the events by a short name such as
// "input 0=1", "output 0=0", "pir=1", "connected=1", "motion=1"; log records are left out.
std::vector<std::string> HostTrail(const corvane::test::HostCapture& host);
// The payloads of the video records, in order.
std::vector<Bytes> VideoPayloads(const corvane::test::HostCapture& host);
// Whether a log line holds the text.
bool Logged(const corvane::test::HostCapture& host, std::string_view text);

}  // namespace corvane::legacy::test

#endif  // CORVANE_TESTS_LEGACY_STREAMS_STREAM_HARNESS_H_
