/*
 * Builds RTP packets as byte strings from H.264 units, raw picture bytes or audio samples. All go
 * through one header writer, which takes the next sequence number from the stream and advances it,
 * so a stream's packets have to be built in the order in which they are to be sent. The packets of
 * one picture share a timestamp.
 */
#include "camera/rtp_packets.h"

#include <algorithm>

namespace corvane::camera_sim {
namespace {

constexpr std::uint8_t kVersion2 = 0x80;
constexpr std::uint8_t kExtensionBit = 0x10;
constexpr std::uint8_t kMarkerBit = 0x80;
constexpr std::uint8_t kFuA = 28;  // RFC 6184 section 5.8
constexpr std::uint8_t kFuStart = 0x80;
constexpr std::uint8_t kFuEnd = 0x40;

std::string Header(RtpStream& stream, bool marker, std::uint32_t timestamp, std::string_view extension) {
  std::string header;
  header += static_cast<char>(kVersion2 | (extension.empty() ? 0 : kExtensionBit));
  // The payload type shares this byte with the marker and has to stay below 128.
  header += static_cast<char>((marker ? kMarkerBit : 0) | stream.payload_type);
  header += static_cast<char>(stream.sequence >> 8);
  header += static_cast<char>(stream.sequence & 0xff);
  for (const std::uint32_t word : {timestamp, stream.ssrc}) {
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>(word >> shift & 0xff);
  }
  header += extension;
  // The 16-bit number wraps from 65535 to 0.
  ++stream.sequence;
  return header;
}

}  // namespace

void PacketizePicture(const H264Picture& picture, std::uint32_t timestamp, std::string_view extension,
                      RtpStream& stream, std::vector<std::string>& packets) {
  for (std::size_t u = 0; u < picture.units.size(); ++u) {
    const std::string& unit = picture.units[u];
    const bool last_unit = u + 1 == picture.units.size();
    if (unit.size() <= kMaxRtpPayload) {
      packets.push_back(Header(stream, last_unit, timestamp, extension) + unit);
      extension = {};
      continue;
    }
    // The unit's header byte is spread over the FU indicator (F, NRI) and the FU header (type).
    const auto nal_header = static_cast<std::uint8_t>(unit[0]);
    const std::string_view body = std::string_view(unit).substr(1);
    for (std::size_t offset = 0; offset < body.size();) {
      // Two payload bytes go to the FU indicator and FU header. A unit of 3000 bytes has a body of
      // 2999, sent as 1398, 1398 and 203. The smallest unit that is split, 1401 bytes, still makes
      // two fragments, so the start and end bits never meet in one packet.
      const std::size_t length = std::min(kMaxRtpPayload - 2, body.size() - offset);
      const bool end = offset + length == body.size();
      std::string packet = Header(stream, end && last_unit, timestamp, extension);
      extension = {};
      // For a unit header of 0x65 the indicator is 0x7c, and the FU header is 0x85 in the first
      // fragment, 0x05 in a middle one and 0x45 in the last.
      packet += static_cast<char>((nal_header & 0xe0) | kFuA);
      packet += static_cast<char>((offset == 0 ? kFuStart : 0) | (end ? kFuEnd : 0) | (nal_header & 0x1f));
      packet += body.substr(offset, length);
      packets.push_back(std::move(packet));
      offset += length;
    }
  }
}

void PacketizeBytes(std::string_view picture, std::uint32_t timestamp, std::string_view extension, RtpStream& stream,
                    std::vector<std::string>& packets) {
  // An empty picture makes no packet and uses up no sequence number.
  for (std::size_t offset = 0; offset < picture.size();) {
    const std::size_t length = std::min(kMaxRtpPayload, picture.size() - offset);
    const bool end = offset + length == picture.size();
    packets.push_back(Header(stream, end, timestamp, extension) + std::string(picture.substr(offset, length)));
    extension = {};
    offset += length;
  }
}

std::string AudioPacket(std::string_view samples, std::uint32_t timestamp, RtpStream& stream,
                        std::string_view extension, bool marker) {
  // The samples go into one packet whatever their size, so the caller has to cut them. The payload
  // type is the stream's, which defaults to the H.264 one.
  return Header(stream, marker, timestamp, extension) + std::string(samples);
}

}  // namespace corvane::camera_sim
