// FFmpeg as the readers: a process for each camera's stream,
//
//   ffmpeg -rtsp_transport tcp -i rtsp://127.0.0.1:PORT/live1s1.sdp -c copy -f null -
//
// quiet but for its progress report on standard output once a second, which gives the frames it took
// ("frame=N"), and a last one as it ends ("progress=end"). At the end of its stream it hands on the picture
// its parser held, so none is held at the count. The farm asks no authorization on RTSP, so no password goes
// on a command line. The cost is that of every FFmpeg process together, read from /proc.
#ifndef CORVANE_BENCH_FFMPEG_STREAMS_H_
#define CORVANE_BENCH_FFMPEG_STREAMS_H_

#include <memory>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/stream_set.h"

namespace corvane::bench {

class FfmpegStreams : public StreamSet {
 public:
  // Its standard error goes to files in `log_folder`.
  FfmpegStreams(std::string program, std::string log_folder)
      : program_(std::move(program)), log_folder_(std::move(log_folder)) {}
  ~FfmpegStreams() override { End(); }

  const char* name() const override { return "ffmpeg"; }
  // Has the farm ask no authorization on RTSP.
  bool Prepare(CameraFarm& farm, std::string* error) override;
  bool Begin(CameraFarm& farm, std::string* error) override;
  std::vector<std::uint64_t> Received() override;
  // FFmpeg reports its progress only as packets come, and ignores SIGTERM while it waits for them: the farm
  // closes its connections, and each FFmpeg ends with a last report that counts every picture.
  std::vector<std::uint64_t> Settled(CameraFarm& farm) override;
  ProcessUsage Cost() override;
  std::optional<std::uint64_t> ProportionalBytes() override;
  bool CostsFromZero() const override { return true; }
  void End() override;

 private:
  std::string program_;
  std::string log_folder_;
  std::vector<std::unique_ptr<ChildProcess>> processes_;
  std::vector<std::uint64_t> frames_;
  std::vector<bool> ended_;  // its report said "progress=end"
};

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_FFMPEG_STREAMS_H_
