/*
 * Pushes a JPEG clip to an HTTP client as an endless multipart body. The opener turns down
 * requests it cannot serve and otherwise returns a session. Starting the session sends the
 * response head and sets the clock; each wake then goes through the pictures that have fallen due
 * and books the next wake. The clip pointer is checked only in the opener, and the session
 * dereferences it on that strength.
 */
#include "camera/mjpeg_stream.h"

#include "camera/frame_header.h"
#include "camera/jpeg_clip.h"
#include "camera/picture_schedule.h"

namespace corvane::camera_sim {
namespace {

class MjpegSession final : public StreamSession {
 public:
  MjpegSession(StreamContext& context, Connection& connection, int channel)
      : StreamSession(context, connection), channel_(channel) {}

  void Start() override {
    Emit(StreamHead("multipart/x-mixed-replace;boundary=" + std::string(kMjpegBoundary), {}));
    // Picture 0 is due the moment the schedule starts, so the direct OnWake call handles it
    // without waiting for a timer. The head has to be emitted before that.
    schedule_ = PictureSchedule(context_.clips.jpeg->frame_rate, Clock::now());
    OnWake();
  }
  void OnInput() override {
    connection_.input.clear();  // one request, and then the client only reads
    if (connection_.peer_closed) Close();
  }
  void OnWake() override {
    const JpegClip& clip = *context_.clips.jpeg;
    const CameraEvents events = Events();
    // Each JPEG decodes by itself, so the key test is simply true and sending can resume with any
    // picture after a drop. The index counts on across loops: with 10 pictures, index 23 sends
    // pictures[3].
    connection_.wake = schedule_.Run(
        Clock::now(),
        [this] { return context_.stalled || connection_.output.size() > PictureSchedule::kMaxQueuedBytes; },
        [](std::uint64_t) { return true; },
        [&](std::uint64_t index) { SendPicture(clip.pictures[index % clip.pictures.size()], events); });
  }

 private:
  void SendPicture(const std::string& picture, const CameraEvents& events) {
    const std::string_view tag = TakeCorruption() ? kCorruptTag : kJpegTag;
    // The header counts the whole JPEG less its first four bytes: the picture, and the APP2 segment's frame
    // header for the segment's marker and length.
    const auto length = static_cast<std::uint32_t>(picture.size() + kVideoFrameHeaderSize);
    const std::string jpeg = JpegWithFrameHeader(
        picture, VideoFrameHeader(events, channel_, {tag, PictureType::kI, length, WallClockNow()}));
    // Content-Length counts the JPEG with its frame header, so this head can be written only once
    // that JPEG is built.
    Emit("--" + std::string(kMjpegBoundary) +
         "\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) + "\r\n\r\n");
    Emit(jpeg);
    Emit("\r\n");
  }

  int channel_;
  PictureSchedule schedule_;
};

}  // namespace

std::unique_ptr<StreamSession> OpenMjpegSession(StreamContext& context, TcpService::Connection& connection,
                                                const HttpRequest& request, const RtspStreamAddress& address,
                                                HttpAnswer* refusal) {
  if (request.method != "GET") {
    *refusal = ErrorAnswer(405, "a video stream is fetched with GET");
    return nullptr;
  }
  if (context.clips.jpeg == nullptr) {
    *refusal = ErrorAnswer(503, "the camera has no Motion JPEG clip");
    return nullptr;
  }
  return std::make_unique<MjpegSession>(context, connection, address.channel);
}

}  // namespace corvane::camera_sim
