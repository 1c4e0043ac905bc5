// The floor of the comparison: a loop that opens the farm's RTSP sessions and only reads their sockets.
//
// Each session is set up by hand over a blocking socket (SETUP of the video track, interleaved on channels
// 0-1, then PLAY; the farm asks no authorization of it) and then read without blocking by one thread over
// epoll, 64 KiB at a time. Of what arrives it reads only the interleaved framing ("$", channel, length) and
// the RTP marker bit, which ends each picture on channel 0, so that it can count pictures. A keep-alive
// (GET_PARAMETER) goes out on each session every 20 s, and its answer is skipped.
//
// Threads: the loop runs on a thread of its own between Begin and End; the counts may be read from any.
#ifndef CORVANE_BENCH_BARE_READER_H_
#define CORVANE_BENCH_BARE_READER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/stream_set.h"

namespace corvane::bench {

class BareReader : public StreamSet {
 public:
  BareReader();
  ~BareReader() override;

  const char* name() const override { return "bare"; }
  // Has the farm ask no authorization on RTSP.
  bool Prepare(CameraFarm& farm, std::string* error) override;
  bool Begin(CameraFarm& farm, std::string* error) override;
  std::vector<std::uint64_t> Received() override;
  ProcessUsage Cost() override { return OwnUsage(); }
  void End() override;

  struct Session;  // one RTSP session, as bare_reader.cc reads it

 private:
  void Loop();

  std::vector<std::unique_ptr<Session>> sessions_;
  int epoll_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread loop_;
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_BARE_READER_H_
