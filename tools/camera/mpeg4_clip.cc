/*
 * Cuts an MPEG-4 visual elementary stream into pictures in one pass over its start codes. Units
 * pile up until a VOP closes the picture, while the same pass gathers the first configuration
 * headers and the frame rate. Once the pictures are known, a second walk numbers them in
 * presentation order. That walk keeps pointers into the vector, so it has to come after the last
 * picture is added.
 */
#include "camera/mpeg4_clip.h"

#include <cstdint>

namespace corvane::camera_sim {
namespace {

// Start code values (ISO/IEC 14496-2 section 6.2.1, table 6-3).
constexpr std::uint8_t kLastVideoObject = 0x1f;  // 0x00-0x1f: video_object_start_code
constexpr std::uint8_t kFirstVol = 0x20;         // 0x20-0x2f: video_object_layer_start_code
constexpr std::uint8_t kLastVol = 0x2f;
constexpr std::uint8_t kVisualObjectSequence = 0xb0;
constexpr std::uint8_t kVisualObject = 0xb5;
constexpr std::uint8_t kVop = 0xb6;

constexpr std::uint32_t kVopI = 0;
constexpr std::uint32_t kVopB = 2;

bool IsVol(std::uint8_t code) { return code >= kFirstVol && code <= kLastVol; }
bool IsConfiguration(std::uint8_t code) {
  return code == kVisualObjectSequence || code == kVisualObject || code <= kLastVideoObject || IsVol(code);
}

// Reads bits from the most significant end of each byte. A read past the end returns 0 and sets a
// flag that stays set, so a parser can read on and test failed() once at the end.
class BitReader {
 public:
  explicit BitReader(std::string_view bytes) : bytes_(bytes) {}
  bool failed() const { return failed_; }
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= bytes_.size() * 8) {
        failed_ = true;
        return 0;
      }
      value = value << 1 | ((static_cast<unsigned char>(bytes_[position_ / 8]) >> (7 - position_ % 8)) & 1u);
      ++position_;
    }
    return value;
  }
  // Counts over 32 work here: the surplus bits shift out of the unsigned value, which is dropped
  // anyway.
  void Skip(int count) { Bits(count); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// The frame rate that a VOL's body (after its start code) states (section 6.2.3); none when it cannot be
// read or names no rate the camera takes.
std::optional<FrameRate> VolFrameRate(std::string_view body) {
  BitReader bits(body);
  bits.Skip(1 + 8);  // random_accessible_vol, video_object_type_indication
  std::uint32_t verid = 1;
  if (bits.Bits(1) != 0) {  // is_object_layer_identifier
    verid = bits.Bits(4);
    bits.Skip(3);  // video_object_layer_priority
  }
  if (bits.Bits(4) == 0xf) bits.Skip(16);  // aspect_ratio_info: extended PAR
  if (bits.Bits(1) != 0) {                 // vol_control_parameters
    bits.Skip(2 + 1);                      // chroma_format, low_delay
    if (bits.Bits(1) != 0) bits.Skip(79);  // vbv_parameters
  }
  const std::uint32_t shape = bits.Bits(2);
  if (shape == 3 && verid != 1) bits.Skip(4);  // grayscale: video_object_layer_shape_extension
  bits.Skip(1);                                // marker
  const std::uint32_t resolution = bits.Bits(16);
  bits.Skip(1);  // marker
  std::uint32_t increment = 1;
  if (bits.Bits(1) != 0) {  // fixed_vop_rate
    // The increment takes as many bits as the values below the resolution need, at least 1 and at
    // most 16: a resolution of 25 gives 5 bits, 30000 gives 15.
    int width = 1;
    while (width < 16 && (1u << width) < resolution) ++width;
    increment = bits.Bits(width);
  }
  // The limit is tested with integer division, so 30000 over 1001 counts as 29. A rate under one
  // picture a second is refused too.
  if (bits.failed() || resolution == 0 || increment == 0 || resolution < increment ||
      resolution / increment > kMaxPicturesPerSecond) {
    return std::nullopt;
  }
  return FrameRate{resolution, increment};
}

struct Unit {
  std::size_t start;  // of its start code
  std::uint8_t code;
};

std::vector<Unit> SplitUnits(std::string_view stream) {
  std::vector<Unit> units;
  // A match needs four bytes, so a prefix at the very end without its code byte makes no unit.
  for (std::size_t i = 0; i + 3 < stream.size(); ++i) {
    if (stream[i] != '\0' || stream[i + 1] != '\0' || stream[i + 2] != '\1') continue;
    units.push_back({i, static_cast<std::uint8_t>(stream[i + 3])});
    i += 3;
  }
  return units;
}

// B pictures are shown before the reference picture decoded ahead of them.
void PlaceInPresentationOrder(std::vector<Mpeg4Picture>& pictures) {
  // Decoding order I P B B P gets the places 0 3 1 2 4: a reference picture is held until the next
  // one arrives, and the B pictures in between take their places first.
  std::size_t shown = 0;
  Mpeg4Picture* held = nullptr;
  for (Mpeg4Picture& picture : pictures) {
    if (picture.type == PictureType::kB) {
      picture.presentation = shown++;
      continue;
    }
    if (held != nullptr) held->presentation = shown++;
    held = &picture;
  }
  if (held != nullptr) held->presentation = shown;
}

}  // namespace

std::optional<Mpeg4Clip> ParseMpeg4Clip(std::string_view stream, std::string* error) {
  Mpeg4Clip clip;
  const std::vector<Unit> units = SplitUnits(stream);
  std::size_t picture_start = units.empty() ? 0 : units.front().start;
  bool picture_has_vol = false;
  bool in_first_configuration = true;
  for (std::size_t u = 0; u < units.size(); ++u) {
    const Unit& unit = units[u];
    const std::size_t end = u + 1 < units.size() ? units[u + 1].start : stream.size();
    const std::string_view body = stream.substr(unit.start + 4, end - unit.start - 4);
    if (IsVol(unit.code)) {
      picture_has_vol = true;
      // Only a VOL ahead of the first VOP can set the rate, and the first readable one wins.
      if (!clip.frame_rate_from_vol && clip.pictures.empty()) {
        if (const auto rate = VolFrameRate(body)) {
          clip.frame_rate = *rate;
          clip.frame_rate_from_vol = true;
        }
      }
    }
    if (in_first_configuration && IsConfiguration(unit.code)) {
      clip.config += stream.substr(unit.start, end - unit.start);
      if (unit.code == kVisualObjectSequence && !body.empty()) {
        clip.profile_level = static_cast<std::uint8_t>(body[0]);
      }
    } else if (!clip.config.empty()) {
      // The first other unit after these headers ends the collection, so headers repeated later in
      // the stream are not added to the configuration again.
      in_first_configuration = false;
    }
    if (unit.code != kVop) continue;
    Mpeg4Picture picture;
    const std::uint32_t coding_type = body.empty() ? kVopI : static_cast<unsigned char>(body[0]) >> 6;
    picture.key = coding_type == kVopI;
    picture.type = coding_type == kVopI ? PictureType::kI : coding_type == kVopB ? PictureType::kB : PictureType::kP;
    picture.bytes = stream.substr(picture_start, end - picture_start);
    if (picture.key && !picture_has_vol) picture.bytes.insert(0, clip.config);
    clip.pictures.push_back(std::move(picture));
    picture_start = end;
    picture_has_vol = false;
  }
  // What follows the last VOP (an end-of-sequence code) stays with it.
  if (!clip.pictures.empty()) clip.pictures.back().bytes += stream.substr(picture_start);
  if (clip.config.empty() || clip.pictures.empty()) {
    *error = "no MPEG-4 visual stream with a VOL and a VOP";
    return std::nullopt;
  }
  if (!clip.pictures.front().key) {
    *error = "the first picture is not an I-VOP";
    return std::nullopt;
  }
  PlaceInPresentationOrder(clip.pictures);
  return clip;
}

}  // namespace corvane::camera_sim
