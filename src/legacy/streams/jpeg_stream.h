// CVivotek7000JPEGStream: the legacy stream that pulls HTTP server-push JPEG from the camera's HTTP port
// (Stream Mode 1). One socket record (key 0): one GET for the camera's MJPEG resource, the status line of
// the reply checked, then every part of the body, found by its Content-Length, is a frame for the host.
// Bytes that arrive behind the reply's header block are the first part and are kept. Loop thread only.
#ifndef CORVANE_LEGACY_STREAMS_JPEG_STREAM_H_
#define CORVANE_LEGACY_STREAMS_JPEG_STREAM_H_

#include <cstdint>
#include <string>

#include "legacy/streams/vivotek_stream.h"

class CVivotek7000JPEGStream : public CVivotekStream {
 public:
  enum class State : std::int32_t { kStartDelay = 1, kSending = 2, kAwaitingReply = 3, kStreaming = 4, kFailed = 5 };

  // `accessName` is the camera's MJPEG resource without its leading "/".
  CVivotek7000JPEGStream(std::uint32_t port, std::uint32_t deviceNumber, std::uint32_t inputNumber,
                         std::uint32_t streamIndex, const std::string& accessName, bool wanted, bool startDelay,
                         DioState* dio);

  // Names the connection and its record.
  void SetName(const std::string& name) override;
  bool Process(std::string& error) override;
  // Closes the record and returns to the start; its connect window opens now, unless it is open already.
  // Always true.
  bool Restart() override;

  State state() const { return state_; }
  // The request that the next connection sends (rebuilt as it connects).
  const std::string& request() const { return request_; }

 private:
  bool ParseReceived(std::span<const std::uint8_t> received, std::uint64_t& consumed, std::string& error) override;

  ConnectionSocket& channel() { return *sockets().at(0); }
  bool Fail(std::string& error, std::string text);
  bool Failed();
  void BuildRequest();

  bool OnStartDelay();
  bool OnSending(std::string& error);
  bool OnAwaitingReply(std::string& error);

  State state_ = State::kStartDelay;
  std::string request_;
  std::string accessName_;
  std::uint64_t seen_ = 0;
};

#endif  // CORVANE_LEGACY_STREAMS_JPEG_STREAM_H_
