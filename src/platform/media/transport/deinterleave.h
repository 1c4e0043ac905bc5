// The interleaved-stream splitter of rtp/deinterleave.h, under the name the transports use.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_DEINTERLEAVE_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_DEINTERLEAVE_H_

#include "platform/media/rtp/deinterleave.h"

namespace transport {
using media::RtpDeInterleave;
}  // namespace transport

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_DEINTERLEAVE_H_
