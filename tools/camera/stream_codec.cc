/*
 * Looks up a stream's codec in the parameter set, by its per-stream name first and by the dotted
 * name only when that is absent, and names codecs for display.
 */
#include "camera/stream_codec.h"

#include <string>

namespace corvane::camera_sim {

VideoCodec StreamVideoCodec(const ParameterSet& parameters, int channel, int stream) {
  const std::string name = "videoin_c" + std::to_string(channel) + "_s" + std::to_string(stream) + "_codectype";
  if (const std::string* codec = parameters.Value(name)) {
    if (*codec == "mpeg4") return VideoCodec::kMpeg4;
    if (*codec == "mjpeg") return VideoCodec::kJpeg;
    // Any other value counts as H.264; the dotted name is not consulted once the per-stream one
    // exists.
    return VideoCodec::kH264;
  }
  if (const std::string* dotted = parameters.Value("video.codectype")) {
    return *dotted == "0" ? VideoCodec::kMpeg4 : VideoCodec::kJpeg;
  }
  return VideoCodec::kH264;
}

const char* VideoCodecName(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::kH264: return "H.264";
    case VideoCodec::kMpeg4: return "MPEG-4";
    case VideoCodec::kJpeg: return "Motion JPEG";
  }
  return "?";
}

}  // namespace corvane::camera_sim
