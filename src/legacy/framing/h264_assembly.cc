// H.264 access-unit assembly for the legacy streams (RFC 6184): each NAL unit behind an Annex-B start code,
// fragmentation units joined into the NAL unit they carry, and the stored SPS and PPS in front of the first
// slice of a key frame.
#include <cstdint>

#include "legacy/framing/framed_stream_parser.h"

namespace corvane::legacy {
namespace {

enum NalType : std::uint8_t { kSlice = 1, kIdrSlice = 5, kSps = 7, kPps = 8, kFuA = 28 };
constexpr std::uint8_t kNalTypeMask = 0x1F;
constexpr std::uint8_t kNalReferenceMask = 0x60;

// The FU header that follows the FU indicator (RFC 6184 section 5.8).
constexpr std::uint8_t kFuStart = 0x80;
constexpr std::uint8_t kFuEnd = 0x40;

}  // namespace

bool FramedStreamParser::AddH264Nal(std::span<const std::uint8_t> nal) {
  if (nal.empty()) return true;
  const std::uint8_t type = nal[0] & kNalTypeMask;
  switch (type) {
    case kSps:
    case kPps: return StoreParameterSet(nal);
    case kSlice:
    case kIdrSlice:
      fragmentOpen_ = 0;
      // A picture of several slices keeps them all; the sets go in front of its first one.
      if (type == kIdrSlice && buffer_.size() == 0 && !PrependParameterSets()) return false;
      return buffer_.Append(kStartCode) && buffer_.Append(nal);
    case kFuA: {
      if (nal.size() < 2) return true;
      const std::uint8_t fu = nal[1];
      if ((fu & kFuStart) != 0) {
        if ((fu & kNalTypeMask) == kIdrSlice && buffer_.size() == 0 && !PrependParameterSets()) return false;
        const std::uint8_t header = (nal[0] & kNalReferenceMask) | (fu & kNalTypeMask);
        if (!buffer_.Append(kStartCode) || !buffer_.Append(header)) return false;
        fragmentOpen_ = 1;
      } else if (fragmentOpen_ == 0) {
        return true;  // the fragment that opens this NAL unit never came: its rest would be noise
      }
      if (!buffer_.Append(nal.subspan(2))) return false;
      if ((fu & kFuEnd) != 0) fragmentOpen_ = 0;
      return true;
    }
    default: return true;  // SEI, delimiters and the rest are not part of the frame
  }
}

bool FramedStreamParser::StoreParameterSet(std::span<const std::uint8_t> nal) { return parameterSets_.Store(nal); }

bool FramedStreamParser::PrependParameterSets() {
  buffer_.Clear();
  for (const std::vector<std::uint8_t>& set : parameterSets_.sets())
    if (!buffer_.Append(set)) return false;
  return true;
}

}  // namespace corvane::legacy
