// The clips a simulated camera streams over RTSP: H.264 video (h264_clip.h) and G.711 mu-law audio, both
// read from files that FFmpeg made. They are read once, when the camera starts, and shared read-only by
// every session of the RTSP service.
#ifndef CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_
#define CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_

#include <memory>
#include <optional>
#include <string>

#include "camera/h264_clip.h"

namespace corvane::camera_sim {

struct MediaClips {
  std::shared_ptr<const H264Clip> video;     // null without a video clip
  std::shared_ptr<const std::string> audio;  // mu-law samples, 8 kHz mono; null without an audio clip
};

// Reads the files named (an empty path: no such clip); none, with a reason that names the file, when one
// cannot be read, is empty or larger than kMaxClipBytes, or is no H.264 clip.
std::optional<MediaClips> LoadMediaClips(const std::string& video_path, const std::string& audio_path,
                                         std::string* error);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_MEDIA_CLIPS_H_
