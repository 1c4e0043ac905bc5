/*
 * Writes the SDP text for DESCRIBE from the clips' own parameter sets, so that a decoder can be
 * set up before the first packet arrives. SessionDescription appends the session lines first and
 * then a block for each medium; SDP gives lines their meaning by position, so a line moved across
 * an "m=" line changes what it applies to.
 */
#include "camera/rtsp_sdp.h"

#include <cstdint>
#include <cstdio>

#include "camera/rtp_packets.h"

namespace corvane::camera_sim {
namespace {

// The profile, constraint and level bytes of the SPS, in hex (RFC 6184 section 8.1).
std::string ProfileLevelId(const std::string& sps) {
  char hex[7] = "42e01f";  // constrained baseline, level 3.1, for an SPS too short to tell
  // Byte 0 is the NAL unit header, so the three wanted bytes are 1 to 3. The casts keep a byte of
  // 0x80 or more from being sign-extended and printed as more than two digits.
  if (sps.size() >= 4) {
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", static_cast<unsigned char>(sps[1]),
                  static_cast<unsigned char>(sps[2]), static_cast<unsigned char>(sps[3]));
  }
  return hex;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xf];
  }
  return hex;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Each turn packs up to three bytes into 24 bits and writes them as four characters of six bits.
  // Missing bytes count as zero bits and show as '=': "M" gives "TQ==", "Ma" gives "TWE=", and
  // empty input gives empty text.
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[group >> 18 & 63];
    text += kAlphabet[group >> 12 & 63];
    text += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
    text += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return text;
}

std::string SessionDescription(const SdpMedia& media, std::string_view session_name, std::string_view address) {
  const std::string pt = std::to_string(kH264PayloadType);
  std::string sdp = "v=0\r\n";
  sdp += "o=- 1 1 IN IP4 " + std::string(address) + "\r\n";
  sdp += "s=" + std::string(session_name) + "\r\n";
  sdp += "c=IN IP4 0.0.0.0\r\n";
  sdp += "t=0 0\r\n";
  sdp += "a=control:*\r\n";
  sdp += "a=range:npt=0-\r\n";
  // With both clips set, H.264 wins, as there is one video block for track 1.
  if (media.video != nullptr) {
    const H264Clip& clip = *media.video;
    // Port 0 because the ports or channels are settled later, by SETUP.
    sdp += "m=video 0 RTP/AVP " + pt + "\r\n";
    sdp += "a=rtpmap:" + pt + " H264/90000\r\n";
    sdp += "a=fmtp:" + pt + " packetization-mode=1;profile-level-id=" + ProfileLevelId(clip.sps) +
           ";sprop-parameter-sets=" + EncodeBase64(clip.sps) + "," + EncodeBase64(clip.pps) + "\r\n";
    // The control must stay equal to the names that TrackOf in rtsp_paths.cc accepts, or the
    // client's SETUP finds no track.
    sdp += "a=control:trackID=1\r\n";
  } else if (media.mpeg4 != nullptr) {
    const std::string mpeg4 = std::to_string(kMpeg4PayloadType);
    sdp += "m=video 0 RTP/AVP " + mpeg4 + "\r\n";
    sdp += "a=rtpmap:" + mpeg4 + " MP4V-ES/90000\r\n";
    sdp += "a=fmtp:" + mpeg4 + " profile-level-id=" + std::to_string(media.mpeg4->profile_level) +
           ";config=" + Hex(media.mpeg4->config) + "\r\n";
    sdp += "a=control:trackID=1\r\n";
  }
  if (media.audio) {
    sdp += "m=audio 0 RTP/AVP " + std::to_string(kPcmuPayloadType) + "\r\n";
    sdp += "a=rtpmap:" + std::to_string(kPcmuPayloadType) + " PCMU/8000\r\n";
    sdp += "a=control:trackID=2\r\n";
  }
  return sdp;
}

}  // namespace corvane::camera_sim
