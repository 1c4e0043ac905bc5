// The parameter sets of an SDP's a=fmtp, decoded from their text for a stream's packet handler.
//
//   base64Decode("Z0IAH5WoFAFuQA==")                   -> one NAL unit
//   parseSPropParameterSets("Z0IAH5WoFAFuQA==,aM48gA==") -> its SPS and PPS
//
// Trailing zero bytes are trimmed from every unit: a NAL unit ends in its stop bit, never in a zero byte
// (H.264 section 7.3.2.11), and some cameras pad the encoded text with zeros. A unit that is empty after
// that, or not Base64, is skipped. The results are plain values: nothing to free.
#ifndef CORVANE_PLATFORM_MEDIA_SESSION_PARAMETER_SET_TEXT_H_
#define CORVANE_PLATFORM_MEDIA_SESSION_PARAMETER_SET_TEXT_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/media/sdp/parameter_sets.h"

// The bytes of one Base64 piece, trailing zeros trimmed; empty when the text is not Base64.
std::vector<std::uint8_t> base64Decode(std::string_view text);

// The NAL units of a comma-separated list of Base64 pieces (sprop-parameter-sets, sprop-vps, sprop-sps,
// sprop-pps), in order; at most media::kMaxParameterSets of them.
std::vector<media::NalUnit> parseSPropParameterSets(std::string_view text);

#endif  // CORVANE_PLATFORM_MEDIA_SESSION_PARAMETER_SET_TEXT_H_
