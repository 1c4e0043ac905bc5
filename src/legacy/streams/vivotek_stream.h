// CVivotekStream: what the three legacy stream classes share, and what the legacy input holds and drives.
//
//   CVivotek6000MPEGStream   VCM in an HTTP tunnel, MPEG-4          (Stream Mode 2)   vcm_stream.h
//   CVivotek7000JPEGStream   HTTP server-push JPEG                   (Stream Mode 1)   jpeg_stream.h
//   CVivotek7000MPEGStream   RTSP over TCP, interleaved RTP, MPEG-4  (Stream Mode 3)   rtsp_stream.h
//   CVivotek7000H264Stream   the same for H.264
//
// A stream is a connection (CConnection: host, port, credentials, socket records) and a stream manager
// (frame assembly and delivery). It runs as a state machine, one Process step per select pass, and does no
// socket I/O itself: it fills its records' send buffers and sets their flags, and the legacy input sends,
// receives, watches for inactivity and replaces a stream that fails. The contract with the owner:
//   - Process only while no record is within its connect window (AnySocketWithinConnectWindow);
//   - a record's wants_write is set only while bytes wait between send_begin and send_end; wants_read while
//     the stream expects data; inactivity_watch marks the records under the owner's 30-second test;
//   - the owner appends what it receives at receive_used and keeps the bytes NUL-terminated;
//   - after a failed Process (error text, perhaps empty, for the owner to log) the stream is replaced: the
//     owner deletes it, makes a new one and calls its Restart, so the next attempt waits one connect window.
//
// Every stream uses the same steps on its records: open a channel, load a request into it, wait until it has
// been sent and then await the answer on the same or another channel (SendThenAwait), and in the streaming
// state hand every byte that arrived to its framing parser (DeliverReceived). No error or log text carries
// the Authorization value, and a text from the camera that would go into a request is refused when it holds
// a control character.
//
// The time of the start delay and of the connect window is the wall clock in whole seconds
// (ConnectionClockSeconds), which tests replace through platform/clock.h. Loop thread only.
#ifndef CORVANE_LEGACY_STREAMS_VIVOTEK_STREAM_H_
#define CORVANE_LEGACY_STREAMS_VIVOTEK_STREAM_H_

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>

#include "legacy/streams/stream_manager.h"
#include "network/connection/connection.h"

class CVivotekStream : public CConnection, public CVivotekStreamManager {
 public:
  // Reports the channel disconnected when the stream had delivered its first key frame; then the
  // connection closes its records.
  ~CVivotekStream() override;

  // True once the first key frame has been delivered. SetStreamWanted and IsVideoLost are the stream
  // manager's.
  bool IsConnected() override;

  // What the owner sets after construction: the camera's address (host text, no port), the port to connect
  // to, and the credentials from which each connection builds its Authorization value.
  void SetHost(const std::string& host) { host_ = host; }
  void SetPort(std::uint32_t port) { port_ = port; }
  void SetCredentials(const std::string& user, const std::string& password);

  std::uint32_t deviceNumber() const { return deviceNumber_; }
  std::uint32_t inputNumber() const { return inputNumber_; }
  std::uint32_t streamIndex() const { return streamIndex_; }

 protected:
  // How far a step that waits for the camera got.
  enum class Step { kWait, kDone, kFailed };

  // The ids name the stream towards the host (frames, events, the disconnected report). With startDelay the
  // first connection waits until the wall clock has left the second of construction.
  CVivotekStream(std::uint32_t videoCodec, DioState* dio, std::uint32_t deviceNumber, std::uint32_t inputNumber,
                 std::uint32_t streamIndex, bool wanted, bool startDelay);

  // Whether the start delay is over: no delay, or the clock is past the second of construction.
  bool StartDelayOver() const;

  // The failed state's answer: the first call gives "Unsupported process state. Disabling this connection
  // object.", later ones an empty text. Always false.
  bool Unsupported(std::string& error);

  // Starts a non-blocking connect of the record to host and port and resets the record for a fresh
  // exchange (flags and counts clear, connect window closed, activity now, inactivity watch on). False with
  // CreateSocket's reason.
  bool OpenChannel(ConnectionSocket& channel, std::string& reason);
  // Places a request in the record's send buffer. False, with "Invalid URL request length - %s." (the
  // request without its Authorization value) and both interest flags clear, for a text that does not fit
  // the buffer with its NUL.
  static bool LoadRequest(ConnectionSocket& channel, std::string_view request, std::string& error);
  // Places bytes (an upward frame) without the request-length rule: false, with both interest flags clear,
  // when they do not fit.
  static bool LoadBytes(ConnectionSocket& channel, std::string_view bytes);
  // No interest in either direction; buffers empty.
  static void Idle(ConnectionSocket& channel);
  // Awaiting data: buffers empty, read interest unless the record is within its connect window.
  static void Arm(ConnectionSocket& channel);
  static bool Sent(const ConnectionSocket& channel) { return channel.send_begin == channel.send_end; }
  // Removes the first n received bytes.
  static void Consume(ConnectionSocket& channel, std::uint64_t n);
  static std::span<const std::uint8_t> Received(const ConnectionSocket& channel);
  static std::string_view ReceivedText(const ConnectionSocket& channel);
  // The received bytes as a NUL-terminated text, for the HTTP response parser.
  static const char* ReceivedCString(ConnectionSocket& channel);

  // The send-then-await step: false while `sending` still holds bytes to send; once they are gone, idles it
  // (unless it is also the channel that awaits the answer), arms `awaiting`, and returns true.
  static bool SendThenAwait(ConnectionSocket& sending, ConnectionSocket& awaiting);

  // Restart's common part: opens the record's connect window from now unless it is open already, with
  // interest flags, counts and offsets cleared.
  static void OpenConnectWindow(ConnectionSocket& channel);

  // The streaming step. When bytes have arrived on the channel since the last call, parses and delivers
  // every frame they hold and removes what the frames used. False, with "Stream error - " and the parser's
  // text, when the stream is broken. `seen` is the channel's receive count after the last call; set it to 0
  // when the channel is armed for streaming.
  bool DeliverReceived(ConnectionSocket& channel, std::uint64_t& seen, std::string& error);

 private:
  // One call of the stream's framing parser on the received bytes (the contract of FramedStreamParser).
  virtual bool ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed, std::string& error) = 0;

  std::uint32_t deviceNumber_;
  std::uint32_t inputNumber_;
  std::uint32_t streamIndex_;
  std::time_t creationTime_;
  std::uint8_t startDelay_;
  std::uint8_t disabledOnce_ = 0;
};

#endif  // CORVANE_LEGACY_STREAMS_VIVOTEK_STREAM_H_
