// CVivotekStreamManager: the frame half of every legacy stream. It assembles the camera's framed stream into
// whole frames (the FramedStreamParser it derives from) and hands each one to the host with the events that
// ride on it: digital inputs and outputs, the PIR sensor, the connected state and motion.
//
// It also holds the three flags that the legacy input reads and writes through every stream: whether the
// first key frame is still awaited, whether the host wants the stream (shown in every video record), and
// whether the camera reports video loss (the frame header's video-loss bit).
//
// One delivery, in this order: input alarms, output alarms, PIR rule, connected (first key frame only), the
// video record, motion. Until the first key frame only audio reaches the host. Event times are the camera's
// time stamp from the frame header; the connected event carries the current time.
//
// The frame buffer is the parser's (4 MiB, resident only as far as frames have used it); the host record
// points into it and is read only during the send. The DioState is the input's, not owned. Loop thread only.
#ifndef CORVANE_LEGACY_STREAMS_STREAM_MANAGER_H_
#define CORVANE_LEGACY_STREAMS_STREAM_MANAGER_H_

#include <cstdint>

#include "legacy/framing/framed_stream_parser.h"

class DioState;

class CVivotekStreamManager : public corvane::legacy::FramedStreamParser {
 public:
  // The video codec id is 0 JPEG, 4 MPEG-4 or 5 H.264; the audio codec id 0 (G.711 mu-law) is the only one
  // the streams pass. A DioState is given for a channel's first stream only, else null.
  CVivotekStreamManager(std::uint32_t videoCodec, std::uint32_t audioCodec, DioState* dio);
  ~CVivotekStreamManager() override = default;

  virtual void SetStreamWanted(bool wanted);
  // The video-loss bit of the last video frame header.
  virtual bool IsVideoLost();

  // Hands the frame record of the last successful parse to the host as the stream that the three numbers
  // name. Does nothing while the parser resynchronises or when the frame is empty.
  void DeliverFrame(std::uint32_t deviceNumber, std::uint32_t inputNumber, std::uint32_t streamIndex);

  // True until the first key frame has been delivered.
  bool firstKeyFramePending() const { return firstKeyFramePending_ != 0; }
  void setFirstKeyFramePending(bool pending) { firstKeyFramePending_ = pending ? 1 : 0; }
  bool streamWanted() const { return streamWanted_ != 0; }

 private:
  void DeliverDigitalIo(std::uint32_t deviceNumber, std::uint64_t seconds, std::uint16_t milliseconds);

  std::uint8_t firstKeyFramePending_ = 1;
  std::uint8_t streamWanted_ = 0;
  std::int32_t lastMotion_ = -1;
  std::int32_t lastEvent_ = -1;
};

#endif  // CORVANE_LEGACY_STREAMS_STREAM_MANAGER_H_
