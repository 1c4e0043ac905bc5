// What the RTSP client reads out of a reply, apart from its status: the text its handler is given, the
// transport a SETUP reply settled on, and the RTP-Info entry of each stream of a PLAY reply. Plain functions
// over a parsed message, so that a table of replies can drive them.
#ifndef CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_REPLY_H_
#define CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_REPLY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/rtsp/message_reader.h"
#include "platform/media/rtsp/rtp_info_header.h"
#include "platform/media/rtsp/transport_header.h"

namespace media {

// The reply as it came: start line, headers ("Name: value", CR LF each), an empty line, then the body.
std::string ReplyText(const RtspMessage& reply);

// "404 Stream Not Found": the code and the printable part of the reason, for a failed request's handler.
std::string StatusText(const RtspMessage& reply);

// The transport that a SETUP reply confirmed: the first choice of its Transport header over the lower
// transport that was asked for (TCP or UDP), else its first choice; nothing without a usable header.
std::optional<TransportParameters> ConfirmedTransport(const RtspMessage& reply, bool tcp);

// The RTP-Info entry of one stream of a PLAY reply: the entry whose url is the stream's control URL; else
// the one whose url ends in the stream's relative control (cameras answer with another host name or with
// the control alone); else, when there are as many entries as streams, the entry at the stream's position.
const RtpInfoEntry* FindRtpInfoEntry(const std::vector<RtpInfoEntry>& entries, std::string_view stream_url,
                                     std::string_view control, std::size_t index, std::size_t stream_count);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_TRANSPORT_RTSP_REPLY_H_
