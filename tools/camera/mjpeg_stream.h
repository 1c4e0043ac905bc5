// The older firmware's Motion JPEG on the HTTP port: a GET of a stream's HTTP access name (rtsp_paths.h,
// the query is not read) is answered with a server push of the JPEG clip from its start, in real time
// (picture_schedule.h), each picture with the frame header of the stream's channel in its APP2 segment
// (jpeg_clip.h):
//
//   HTTP/1.0 200 OK
//   Content-Type: multipart/x-mixed-replace;boundary=<kMjpegBoundary>
//   (no length: the parts run until the connection ends)
//
//   --<kMjpegBoundary>
//   Content-Type: image/jpeg
//   Content-Length: <the JPEG's bytes>
//   (empty line), the JPEG, CR LF
//
// Without a Motion JPEG clip the answer is 503. Service thread only.
#ifndef CORVANE_TOOLS_CAMERA_MJPEG_STREAM_H_
#define CORVANE_TOOLS_CAMERA_MJPEG_STREAM_H_

#include <memory>
#include <string_view>

#include "camera/http_answer.h"
#include "camera/http_request.h"
#include "camera/rtsp_paths.h"
#include "camera/stream_session.h"

namespace corvane::camera_sim {

inline constexpr std::string_view kMjpegBoundary = "video-boundary";

// The session for an authorised GET of a stream's access name; null, with the answer in *refusal, when
// the camera cannot serve it.
std::unique_ptr<StreamSession> OpenMjpegSession(StreamContext& context, TcpService::Connection& connection,
                                                const HttpRequest& request, const RtspStreamAddress& address,
                                                HttpAnswer* refusal);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_MJPEG_STREAM_H_
