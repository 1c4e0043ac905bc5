// The video codec that one stream of the simulated camera carries, as its settings say:
// videoin_c<C>_s<S>_codectype ("h264", "mpeg4", "mjpeg"), or on the older dotted family video.codectype
// ("0" MPEG-4, anything else Motion JPEG); H.264 when a stream names none.
#ifndef CORVANE_TOOLS_CAMERA_STREAM_CODEC_H_
#define CORVANE_TOOLS_CAMERA_STREAM_CODEC_H_

#include "camera/parameter_set.h"

namespace corvane::camera_sim {

enum class VideoCodec { kH264, kMpeg4, kJpeg };

VideoCodec StreamVideoCodec(const ParameterSet& parameters, int channel, int stream);

const char* VideoCodecName(VideoCodec codec);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_STREAM_CODEC_H_
