/*
 * Cuts an H.264 byte stream into pictures and works out the order in which they are shown.
 * ParseH264Clip walks the units from SplitUnits once, gathers them into the current picture until
 * a unit opens the next, and keeps an OrderCount at the same index as each picture.
 * PlaceInPresentationOrder then turns the two parallel lists into places; it compares pictures
 * with later ones, so it runs after the walk. Slice headers are read with the fields of the first
 * SPS, so that SPS has to precede the slices for order counts to be used.
 */
#include "camera/h264_clip.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "camera/h264_syntax.h"

namespace corvane::camera_sim {
namespace {

enum NalType : int {
  kNonIdrSlice = 1,
  kIdrSlice = 5,
  kSei = 6,
  kSps = 7,
  kPps = 8,
  kAccessUnitDelimiter = 9,
};

// Needs a unit of at least one byte, which SplitUnits ensures by dropping empty ones.
int TypeOf(std::string_view unit) { return static_cast<unsigned char>(unit[0]) & 0x1f; }

bool IsSlice(int type) { return type >= kNonIdrSlice && type <= kIdrSlice; }

// NAL units that open a new access unit when they follow its slices (ITU-T H.264 section 7.4.1.2.3).
bool OpensAccessUnit(int type) { return (type >= kSei && type <= kAccessUnitDelimiter) || (type >= 14 && type <= 18); }

// first_mb_in_slice is 0 exactly when its Exp-Golomb code is the single bit 1.
bool IsFirstSliceOfPicture(std::string_view unit) {
  return unit.size() > 1 && (static_cast<unsigned char>(unit[1]) & 0x80) != 0;
}

// The NAL units between start codes (00 00 01, also as 00 00 00 01), trailing zero bytes removed.
std::vector<std::string_view> SplitUnits(std::string_view stream) {
  std::vector<std::string_view> units;
  std::size_t start = std::string_view::npos;
  // Closes the unit that began at start. Before the first start code there is none, so leading
  // bytes are dropped. Trimming zeros also removes the extra zero of a following 00 00 00 01,
  // which the three-byte match leaves at this unit's end.
  const auto finish = [&](std::size_t end) {
    if (start == std::string_view::npos) return;
    while (end > start && stream[end - 1] == '\0') --end;
    if (end > start) units.push_back(stream.substr(start, end - start));
  };
  for (std::size_t i = 0; i + 2 < stream.size(); ++i) {
    if (stream[i] != '\0' || stream[i + 1] != '\0' || stream[i + 2] != '\1') continue;
    finish(i);
    start = i + 3;
    // Together with the loop's own step this resumes right behind the start code.
    i += 2;
  }
  finish(stream.size());
  return units;
}

// Each picture's place in presentation order: by its order count (section 8.2.1.1, order type 0) within
// its run from one key picture to the next. Without order counts, pictures are presented as decoded.
struct OrderCount {
  std::optional<std::uint32_t> lsb;  // of its first slice
  bool reference = false;            // nal_ref_idc is not 0
};

void PlaceInPresentationOrder(std::vector<H264Picture>& pictures, const std::vector<OrderCount>& counts,
                              const std::optional<SequenceFields>& sequence) {
  // Decoding order is the fallback that both early returns below leave in place, so one picture
  // without an order count keeps the whole clip in decoding order.
  for (std::size_t i = 0; i < pictures.size(); ++i) pictures[i].presentation = i;
  if (!sequence || sequence->order_type != 0) return;
  const std::int64_t range = std::int64_t{1} << sequence->order_lsb_bits;
  std::vector<std::int64_t> order(pictures.size());
  std::int64_t previous_msb = 0;
  std::int64_t previous_lsb = 0;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    if (!counts[i].lsb) return;
    if (pictures[i].key) previous_msb = previous_lsb = 0;
    const std::int64_t lsb = *counts[i].lsb;
    std::int64_t msb = previous_msb;
    // The low bits wrap, so a jump of half the range or more means that the high part changed.
    // With 4 bits the range is 16: after 14, a 2 is 12 lower, msb grows by 16 and the order is 18,
    // not 2.
    if (lsb < previous_lsb && previous_lsb - lsb >= range / 2) msb += range;
    if (lsb > previous_lsb && lsb - previous_lsb > range / 2) msb -= range;
    order[i] = msb + lsb;
    // The next picture's wrap is judged against the last reference picture, so other pictures
    // leave the base alone.
    if (counts[i].reference) {
      previous_msb = msb;
      previous_lsb = lsb;
    }
  }
  for (std::size_t start = 0; start < pictures.size();) {
    std::size_t end = start + 1;
    while (end < pictures.size() && !pictures[end].key) ++end;
    // Sorts the indexes of one run, then gives each picture its rank. Orders 0, 6, 2, 4 from start
    // 0 sort to indexes 0, 2, 3, 1, so the second decoded picture is presented at place 3.
    std::vector<std::size_t> run(end - start);
    std::iota(run.begin(), run.end(), start);
    std::stable_sort(run.begin(), run.end(), [&order](std::size_t a, std::size_t b) { return order[a] < order[b]; });
    for (std::size_t rank = 0; rank < run.size(); ++rank) pictures[run[rank]].presentation = start + rank;
    start = end;
  }
}

}  // namespace

std::optional<H264Clip> ParseH264Clip(std::string_view annex_b, std::string* error) {
  H264Clip clip;
  std::optional<SequenceFields> sequence;
  std::vector<OrderCount> counts;
  H264Picture picture;
  OrderCount count;
  bool has_slice = false;
  // Stores the picture and its count together, which keeps both lists the same length, and resets
  // the state. Units gathered without a slice are discarded.
  const auto finish_picture = [&] {
    if (has_slice) {
      clip.pictures.push_back(std::move(picture));
      counts.push_back(count);
    }
    picture = {};
    count = {};
    has_slice = false;
  };
  for (const std::string_view unit : SplitUnits(annex_b)) {
    const int type = TypeOf(unit);
    // Runs before the unit is added, so that an SPS, PPS or SEI ahead of a slice belongs to the
    // picture it introduces. Further slices of the same picture do not start at macroblock 0 and
    // stay with it.
    if (has_slice && (OpensAccessUnit(type) || (IsSlice(type) && IsFirstSliceOfPicture(unit)))) finish_picture();
    if (type == kSps && clip.sps.empty()) {
      clip.sps = unit;
      sequence = ReadSequenceFields(unit);
    }
    if (type == kPps && clip.pps.empty()) clip.pps = unit;
    if (IsSlice(type) && !has_slice) {
      const SliceFields slice = ReadSliceFields(unit, sequence.value_or(SequenceFields{}));
      picture.type = slice.type;
      // Without a readable SPS the slice was parsed with default field widths, so its count would
      // be meaningless.
      count.lsb = sequence ? slice.order_lsb : std::nullopt;
      count.reference = (static_cast<unsigned char>(unit[0]) & 0x60) != 0;
    }
    has_slice = has_slice || IsSlice(type);
    picture.key = picture.key || type == kIdrSlice;
    picture.annex_b_size += 4 + unit.size();
    picture.units.emplace_back(unit);
  }
  finish_picture();
  if (clip.sps.empty() || clip.pps.empty() || clip.pictures.empty()) {
    *error = "no H.264 Annex-B stream with an SPS, a PPS and a picture";
    return std::nullopt;
  }
  if (!clip.pictures.front().key) {
    *error = "the first picture is not an IDR picture";
    return std::nullopt;
  }
  PlaceInPresentationOrder(clip.pictures, counts, sequence);
  if (sequence && sequence->frame_rate) {
    clip.frame_rate = *sequence->frame_rate;
    clip.frame_rate_from_sps = true;
  }
  return clip;
}

}  // namespace corvane::camera_sim
