// The clips a simulated camera streams: H.264 video (h264_clip.h) over RTSP, MPEG-4 part 2
// (mpeg4_clip.h) and Motion JPEG (jpeg_clip.h) over the older firmware's streams, and G.711 mu-law audio,
// all read from files that FFmpeg made. They are read once, when the camera starts, and shared read-only by
// every stream of every service.
#ifndef CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_
#define CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_

#include <memory>
#include <optional>
#include <string>

#include "camera/h264_clip.h"
#include "camera/jpeg_clip.h"
#include "camera/mpeg4_clip.h"

namespace corvane::camera_sim {

struct MediaClips {
  std::shared_ptr<const H264Clip> video;     // null without an H.264 clip
  std::shared_ptr<const std::string> audio;  // mu-law samples, 8 kHz mono; null without an audio clip
  std::shared_ptr<const Mpeg4Clip> mpeg4;    // null without an MPEG-4 clip
  std::shared_ptr<const JpegClip> jpeg;      // null without a Motion JPEG clip
};

// The files to read; an empty path: no such clip.
struct MediaClipPaths {
  std::string video;  // H.264 Annex-B
  std::string audio;  // G.711 mu-law, raw
  std::string mpeg4;  // MPEG-4 part 2 visual elementary stream
  std::string mjpeg;  // JPEG pictures one after another
};

// Reads the files named; none, with a reason that names the file, when one cannot be read, is empty or
// larger than kMaxClipBytes, or does not hold the clip it should.
std::optional<MediaClips> LoadMediaClips(const MediaClipPaths& paths, std::string* error);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_
