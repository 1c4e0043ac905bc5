// Candidate lists of parameter-name discovery: for each camera setting, the names under which the firmware
// families keep it, in the order FindParam tries them. A family that names the channel and the stream comes
// first; the dotted names of the oldest family follow, plain and then with the channel.
//
// `c` is the camera channel index (the device's channel base plus the input's channel), `s` the input's
// stream index; both are written in decimal. A codec word is the camera's own: "h265", "h264", "mpeg4" or
// "mjpeg". Both streaming implementations read the camera's answers through these lists, and split the
// camera's list values (sizes, frame rates) with ListFields. Pure functions.
#ifndef CORVANE_CAMERA_CGI_PARAM_CANDIDATES_H_
#define CORVANE_CAMERA_CGI_PARAM_CANDIDATES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/cgi/camera_params.h"

namespace corvane::candidates {

using Names = std::vector<std::string>;

// The value of the first name present in the answer, or nothing.
std::optional<std::string> Value(const CameraParams& params, const Names& names);

// The fields of a list value between its commas, each one counted: "a,,b," gives "a", "", "b" and "", and
// an empty text one empty field.
std::vector<std::string_view> ListFields(std::string_view text);

// "videoin_c<c>_s<s>_codectype".
Names CodecType(std::uint32_t c, std::uint32_t s);
// "videoin_c<c>_s<s>_resolution", "video.resolution", "video.size", "video.size.<c>".
Names Resolution(std::uint32_t c, std::uint32_t s);
// "videoin_c<c>_s<s>_<codec>_maxframe", "video.maxframe", "video.maxframe.<c>".
Names MaxFrame(std::uint32_t c, std::uint32_t s, std::string_view codec);
// "videoin_c<c>_s<s>_<codec>_quant", "video.quant", "video.quant.<c>".
Names Quant(std::uint32_t c, std::uint32_t s, std::string_view codec);
// "videoin_c<c>_s<s>_<codec>_ratecontrolmode".
Names RateControlMode(std::uint32_t c, std::uint32_t s, std::string_view codec);
// An image value ("brightness", or "brightnesspercent" for its percent form): "image_c<c>_<word>",
// "image.<word>", "image.<word>.<c>".
Names Image(std::uint32_t c, std::string_view word);
// "videoin.c<c>.enablewatermark".
Names Watermark(std::uint32_t c);
// "network_rtsp_s<s>_accessname"; on a device with more than one video channel
// "network_rtsp_c<c>_s<s>_accessname" instead.
Names RtspAccessName(std::uint32_t c, std::uint32_t s, bool severalChannels);
// The same for the MJPEG resource: "network_http_s<s>_accessname" or "network_http_c<c>_s<s>_accessname".
Names HttpAccessName(std::uint32_t c, std::uint32_t s, bool severalChannels);
// "network_rtsp_authmode", "security.enablertspauth", "security_enablertspauth".
Names RtspAuthentication();
// "network_rtsp_port".
Names RtspPort();

}  // namespace corvane::candidates

#endif  // CORVANE_CAMERA_CGI_PARAM_CANDIDATES_H_
