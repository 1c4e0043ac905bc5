// The RTCP a receiver sends: a compound of a receiver report and a source description naming the
// receiver (RFC 3550 section 6.1: every compound carries a report and a CNAME).
//
//   RR   |V=2|P=0| RC  | PT=201 | length |  SSRC of the receiver  |  RC report blocks (24 bytes each)
//   SDES |V=2|P=0| SC=1| PT=202 | length |  SSRC of the receiver  | CNAME=1 | length | text | 0 ... to 32 bits
#ifndef CORVANE_PLATFORM_MEDIA_RTP_RECEIVER_REPORT_H_
#define CORVANE_PLATFORM_MEDIA_RTP_RECEIVER_REPORT_H_

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/media/rtp/rtcp_packet.h"

namespace media {

// The compound packet, ready to send. block: the report on the source (RtpReorderBuffer::TakeReportBlock);
// without one the report has no block. A CNAME beyond 255 bytes is cut there.
std::vector<std::uint8_t> BuildReceiverReport(std::uint32_t receiver_ssrc, std::string_view cname,
                                              const std::optional<ReportBlock>& block);
// The same, written into bytes in place of what they held: a sender that keeps its buffer from report to
// report allocates nothing.
void BuildReceiverReport(std::uint32_t receiver_ssrc, std::string_view cname, const std::optional<ReportBlock>& block,
                         std::vector<std::uint8_t>& bytes);

}  // namespace media

#endif  // CORVANE_PLATFORM_MEDIA_RTP_RECEIVER_REPORT_H_
