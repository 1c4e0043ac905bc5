// RTP packets of the simulated camera (RFC 3550): H.264 pictures packetised per RFC 6184, in single NAL
// unit packets and FU-A fragments, MPEG-4 part 2 pictures per RFC 3016 (the VOP and its headers cut into
// packets), and G.711 mu-law audio (payload type 0, RFC 3551).
//
//   header   V=2 P=0 X CC=0 (1 byte), M and payload type (1), sequence number (2), timestamp (4), SSRC (4)
//   X set    the header extension follows (event_block.h): it carries its own profile and length words
#ifndef CORVANE_TOOLS_CAMERA_RTP_PACKETS_H_
#define CORVANE_TOOLS_CAMERA_RTP_PACKETS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "camera/h264_clip.h"

namespace corvane::camera_sim {

inline constexpr std::uint8_t kH264PayloadType = 96;
inline constexpr std::uint8_t kMpeg4PayloadType = 96;
inline constexpr std::uint8_t kPcmuPayloadType = 0;
// Payload bytes per packet at most, so that a packet fits an Ethernet frame with room to spare.
inline constexpr std::size_t kMaxRtpPayload = 1400;

// One RTP stream: its SSRC and the sequence number of its next packet.
struct RtpStream {
  std::uint8_t payload_type = kH264PayloadType;
  std::uint32_t ssrc = 0;
  std::uint16_t sequence = 0;
};

// The packets of one picture, appended to `packets`: a unit that fits goes in a packet of its own, a larger
// one in FU-A fragments. The first packet carries `extension` (none when it is empty, else a whole header
// extension whose size is a multiple of 4), and the marker is set on the last.
void PacketizePicture(const H264Picture& picture, std::uint32_t timestamp, std::string_view extension,
                      RtpStream& stream, std::vector<std::string>& packets);

// The packets of one picture given as bytes (MPEG-4), in pieces of at most kMaxRtpPayload; the first
// carries `extension`, the last the marker.
void PacketizeBytes(std::string_view picture, std::uint32_t timestamp, std::string_view extension, RtpStream& stream,
                    std::vector<std::string>& packets);

// One audio packet of the samples, with `extension` (none when empty) and the marker as given.
std::string AudioPacket(std::string_view samples, std::uint32_t timestamp, RtpStream& stream,
                        std::string_view extension = {}, bool marker = false);

}  // namespace corvane::camera_sim

#endif  // CORVANE_TOOLS_CAMERA_RTP_PACKETS_H_
