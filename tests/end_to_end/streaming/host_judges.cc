/*
 * Works out from a source clip what the host must have received and compares the records that did
 * arrive against it. A judgement returns an empty string for a pass, otherwise a text on the first
 * fault found. Video goes through checks of count, record fields, start codes and times before
 * FFmpeg decodes both sides and the pictures are compared byte for byte. Those checks run in that
 * order because the later ones index or divide by what the earlier ones have established. Audio is
 * compared as bytes, except PCMA, which is compared as decoded samples within a tolerance. The
 * streams given to FFmpeg are written under fixed names in the clip folder, so judgements that
 * share a folder and a format must not overlap.
 */
#include "end_to_end/streaming/host_judges.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "support/child_process.h"

namespace corvane::test::streaming {
namespace {

using e2e::AnnexBNalUnits;
using e2e::ClipFolder;
using e2e::DecodeWithFfmpeg;
using e2e::ReadFile;
using e2e::WriteFile;

// Used both to rebuild the clip's pictures and to check the records, so the two sides agree on the
// four-byte form.
constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
// The server's video clips play at this rate; a record's time may be off by the media clock's rounding.
constexpr double kFrameMs = 1000.0 / e2e::kVideoFrameRate;
// Slack for the whole span from the first record to the last, not for each gap, so it does not
// grow with the number of records.
constexpr double kTimeToleranceMs = 60;
// A record's time stamp is the wall clock's time of the picture: here, within this much of its arrival.
constexpr std::int64_t kClockToleranceMs = 5000;

// Stops at the end of the data, and an offset at or past the end gives "(nothing)". CompareStreams
// relies on that when one stream is a prefix of the other.
std::string Hex(const Bytes& bytes, std::size_t at, std::size_t count = 16) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = at; i < bytes.size() && i < at + count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
    text += ' ';
  }
  return text.empty() ? "(nothing)" : text;
}

// If one side is a prefix of the other, the result is the shorter one's length, which is a valid
// position in the longer one only. Equal inputs give their common size.
std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
  const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(left - a.begin());
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// --- Bit-stream headers, read as far as the picture type ---

// Reads an RBSP most significant bit first, skipping emulation-prevention bytes (00 00 03).
class RbspReader {
 public:
  RbspReader(const Bytes& nal, std::size_t from) {
    for (std::size_t i = from; i < nal.size(); ++i) {
      // The pattern is looked up in the NAL unit, not in the output, and only from the third
      // payload byte on, so header bytes before `from` cannot be part of it. The payload 00 00 03
      // 01 is stored as 00 00 01.
      if (i >= from + 2 && nal[i] == 3 && nal[i - 1] == 0 && nal[i - 2] == 0) continue;
      rbsp_.push_back(nal[i]);
    }
  }
  // Position 10, for example, is in byte 1 and is shifted down by 7 - 2 = 5. Past the end nothing
  // is returned and the position stays, so each later read fails too.
  std::optional<std::uint32_t> Bit() {
    if (bit_ >= rbsp_.size() * 8) return std::nullopt;
    const std::uint32_t value = (rbsp_[bit_ / 8] >> (7 - bit_ % 8)) & 1;
    ++bit_;
    return value;
  }
  // A count of 0 succeeds with the value 0 and reads nothing, which Ue needs for the code "1". The
  // result holds at most 32 bits. A failed read may already have consumed some.
  std::optional<std::uint32_t> Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      value = value << 1 | *bit;
    }
    return value;
  }
  // ue(v), Exp-Golomb.
  std::optional<std::uint32_t> Ue() {
    // Counts zeros up to the first 1, then reads that many more bits. For 00101 there are two
    // zeros and the rest is 01, so the value is 4 - 1 + 1 = 4.
    int zeros = 0;
    for (;;) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      if (*bit == 1) break;
      // More than 31 zeros would make the shift below as wide as the 32-bit value, which is
      // undefined; with 31 the largest result still fits.
      if (++zeros > 31) return std::nullopt;
    }
    const auto rest = Bits(zeros);
    if (!rest) return std::nullopt;
    return (1u << zeros) - 1 + *rest;
  }

 private:
  Bytes rbsp_;
  std::size_t bit_ = 0;
};

// The host's frame type of a slice type (H.264: slice_type mod 5, 0 P, 1 B, 2 I, 3 SP, 4 SI; H.265: 0 B,
// 1 P, 2 I).
constexpr std::uint8_t kH264FrameTypes[] = {2, 3, 1, 2, 1};
// On the host's side 1 is an intra picture, 2 a predicted and 3 a bidirectional one. The two
// tables differ in order because the standards number their slice types differently.
constexpr std::uint8_t kH265FrameTypes[] = {3, 2, 1};

// A header byte of 0x67 gives 7, a sequence parameter set. An empty unit gives -1, which matches
// no type.
int H264Type(const Bytes& nal) { return nal.empty() ? -1 : nal[0] & 0x1f; }
// The type sits between the forbidden top bit and the lowest bit, which belongs to the layer id:
// 0x40 gives 32, a video parameter set.
int H265Type(const Bytes& nal) { return nal.empty() ? -1 : (nal[0] >> 1) & 0x3f; }

// The macroblock address is read just to get past it. Slice types 5 to 9 repeat 0 to 4 with the
// promise that the whole picture is of that type, so 7 becomes 2 and then frame type 1.
std::optional<std::uint8_t> H264FrameType(const Bytes& slice) {
  RbspReader reader(slice, 1);
  const auto first_mb = reader.Ue();
  const auto slice_type = reader.Ue();
  if (!first_mb || !slice_type) return std::nullopt;
  return kH264FrameTypes[*slice_type % 5];
}

// num_extra_slice_header_bits of an H.265 PPS (ITU-T H.265 7.3.2.3.1).
std::optional<std::uint32_t> H265ExtraSliceHeaderBits(const Bytes& pps) {
  RbspReader reader(pps, 2);
  // Each test asks whether the read succeeded, not whether the value is zero, and they must run in
  // this order because every read moves the reader on.
  if (!reader.Ue() || !reader.Ue() || !reader.Bits(2)) return std::nullopt;  // ids, two flags
  return reader.Bits(3);
}

// The first slice segment of a picture (ITU-T H.265 7.3.6.1): no address and no dependent flag.
std::optional<std::uint8_t> H265FrameType(const Bytes& slice, std::uint32_t extra_bits) {
  RbspReader reader(slice, 2);
  const int type = H265Type(slice);
  if (!reader.Bit()) return std::nullopt;                              // first_slice_segment_in_pic_flag
  // Types 16 to 23 are the random-access pictures, and only their slice headers carry this flag.
  // Reading it for other types would shift every later field by one bit.
  if (type >= 16 && type <= 23 && !reader.Bit()) return std::nullopt;  // no_output_of_prior_pics_flag
  // The parameter set's id comes first, then the extra bits. A wrong extra_bits would make the
  // slice type start at the wrong bit.
  if (!reader.Ue() || (extra_bits > 0 && !reader.Bits(static_cast<int>(extra_bits)))) return std::nullopt;
  const auto slice_type = reader.Ue();
  // Also keeps the index within the three entries of the table.
  if (!slice_type || *slice_type > 2) return std::nullopt;
  return kH265FrameTypes[*slice_type];
}

// --- Pictures of the clips ---

struct NalSyntax {
  int (*type)(const Bytes& nal);
  // Also the index of the first slice header byte, whose top bit AccessUnits tests.
  std::size_t header_bytes;
  bool (*is_vcl)(std::span<const std::uint8_t> nal);
  // Types that end a picture in hand and open the next one's access unit (ITU-T H.264 7.4.1.2.3, H.265
  // 7.4.2.4.4): parameter sets, delimiters, prefix SEI and the reserved prefix types.
  bool (*is_prefix)(int type);
};

// Other functions tell the codecs apart by comparing addresses with kH264 and kH265, so pass these
// objects by pointer or reference, not a copy. Types outside the prefix list, such as an end of
// sequence, stay with the picture before them.
const NalSyntax kH264 = {H264Type, 1, e2e::IsH264Vcl, [](int type) {
                           return type == 6 || type == 7 || type == 8 || type == 9 || (type >= 14 && type <= 18);
                         }};
// A suffix SEI, type 40, is left out on purpose: it belongs to the picture that it follows.
const NalSyntax kH265 = {H265Type, 2, e2e::IsH265Vcl, [](int type) {
                           return (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44);
                         }};

// Groups NAL units by picture. SPS, PPS, IDR slice, P slice becomes two units: the first three
// together, then the P slice. Further slices of a picture have a 0 as their first header bit and
// join the unit in hand.
std::vector<std::vector<Bytes>> AccessUnits(const Bytes& clip, const NalSyntax& syntax) {
  std::vector<std::vector<Bytes>> units;
  bool has_picture = false;
  for (Bytes& nal : AnnexBNalUnits(clip)) {
    const bool vcl = syntax.is_vcl(nal);
    // A slice whose first header bit is set starts its picture (first_mb_in_slice 0 as ue(v) "1", or
    // first_slice_segment_in_pic_flag 1).
    const bool first_slice = vcl && nal.size() > syntax.header_bytes && (nal[syntax.header_bytes] & 0x80) != 0;
    // Without has_picture, each parameter set in a run would open a unit of its own. With it, the
    // first prefix after a picture opens the unit, and the rest and their slice follow into it.
    if (units.empty() || (has_picture && (first_slice || syntax.is_prefix(syntax.type(nal))))) {
      units.emplace_back();
      has_picture = false;
    }
    has_picture = has_picture || vcl;
    // The unit is moved from here, so its type and slice bit must have been read before.
    units.back().push_back(std::move(nal));
  }
  return units;
}

// Puts the four-byte start code before each NAL unit whatever the clip itself used; CheckAnnexB
// demands the same of the records.
Bytes AnnexB(const std::vector<Bytes>& nals) {
  Bytes unit;
  for (const Bytes& nal : nals) {
    unit.insert(unit.end(), std::begin(kStartCode), std::end(kStartCode));
    unit.insert(unit.end(), nal.begin(), nal.end());
  }
  return unit;
}

// A null result means that the clip is not split into NAL units; callers then test for MPEG-4
// video and take what is left as JPEG.
const NalSyntax* SyntaxOf(ClipKind kind) {
  switch (kind) {
    case ClipKind::kH264:
    case ClipKind::kH264Long:
    case ClipKind::kH264BFrames:
    case ClipKind::kH264Burst: return &kH264;
    case ClipKind::kH265: return &kH265;
    default: return nullptr;
  }
}

// The frame type that the host must get for each picture of the clip.
std::vector<std::uint8_t> ClipFrameTypes(const VideoFormat& format, const Bytes& clip, std::string& error) {
  // Gives one entry per picture in clip order, or an empty list with the error set. JudgeVideo
  // compares its size with that of ClipPictures, so both must split the clip alike.
  std::vector<std::uint8_t> types;
  const NalSyntax* syntax = SyntaxOf(format.clip);
  if (syntax == nullptr && format.clip == ClipKind::kMp4v) {
    // vop_coding_type, the two bits after the VOP start code (ISO/IEC 14496-2 6.2.5): 0 I, 1 P, 2 B, 3 S.
    for (const Bytes& frame : e2e::Mp4vFrames(clip)) {
      const Bytes vop_start = {0, 0, 1, 0xb6};
      const auto at = std::search(frame.begin(), frame.end(), vop_start.begin(), vop_start.end());
      // Covers a start code that is not found, where the distance is 0, as well as one without the
      // byte behind it that is read next.
      if (frame.end() - at < 5) {
        error = "a frame of the clip holds no VOP";
        return {};
      }
      // The host's types are one higher than the coding type: a byte of 0x40 has 1 in its top two
      // bits and gives 2, a P picture.
      types.push_back(static_cast<std::uint8_t>((at[4] >> 6) + 1));
    }
    return types;
  }
  // Each JPEG picture stands alone, so all of them count as key frames.
  if (syntax == nullptr) return std::vector<std::uint8_t>(e2e::JpegPictures(clip).size(), 1);
  std::optional<std::uint32_t> extra_bits;
  for (const std::vector<Bytes>& unit : AccessUnits(clip, *syntax)) {
    std::optional<std::uint8_t> type;
    for (const Bytes& nal : unit) {
      // The first PPS that can be read sets the value for all slices of the clip. It precedes the
      // slices in its unit, so it is known in time for them.
      if (syntax == &kH265 && H265Type(nal) == 34 && !extra_bits) extra_bits = H265ExtraSliceHeaderBits(nal);
      // The first slice whose type can be read decides for the picture; later ones are passed
      // over.
      if (!syntax->is_vcl(nal) || type) continue;
      type = syntax == &kH264 ? H264FrameType(nal) : H265FrameType(nal, extra_bits.value_or(0));
    }
    // A unit without any slice ends here too, for example parameter sets left over at the end of
    // the clip.
    if (!type) {
      error = "cannot read the slice type of picture " + std::to_string(types.size()) + " of the clip";
      return {};
    }
    types.push_back(*type);
  }
  return types;
}

// The bytes of one of the clip's pictures in planar 4:2:0.
std::size_t PictureBytes(ClipKind clip) {
  constexpr std::size_t kBurstWidth = 1280;  // the key-frame burst's pictures
  constexpr std::size_t kBurstHeight = 720;
  // One full-size luma plane and two quarter-size chroma planes make 3/2 bytes per pixel: 1280 x
  // 720 gives 1,382,400 bytes. JudgeVideo divides by this to name a picture.
  return clip == ClipKind::kH264Burst ? kBurstWidth * kBurstHeight * 3 / 2
                                      : e2e::kVideoWidth * e2e::kVideoHeight * 3 / 2;
}

// The pictures that FFmpeg decodes from an elementary stream, as planar 4:2:0.
Bytes DecodedPictures(const VideoFormat& format, const std::vector<Bytes>& pictures, const std::string& name,
                      std::string& error) {
  // An elementary stream needs no container, so the pictures are simply joined. The demuxer is
  // named explicitly, which spares FFmpeg from guessing the format of a short raw stream.
  Bytes stream;
  for (const Bytes& picture : pictures) stream.insert(stream.end(), picture.begin(), picture.end());
  const std::filesystem::path file = ClipFolder() / name;
  WriteFile(file, stream);
  return DecodeWithFfmpeg({"-f", format.demuxer, "-i", file.string()}, {"-f", "rawvideo", "-pix_fmt", "yuv420p"},
                          error);
}

// Record i is held against types[i], so there must be at least as many types as records, and
// records may be missing at the end only. JudgeVideo checks the count first.
std::string CheckRecordFields(const VideoFormat& format, const std::vector<HostFrame>& frames,
                              const std::vector<std::uint8_t>& types) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const HostRecord& record = frames[i].record;
    const std::string which = "record " + std::to_string(i);
    if (record.format != (kMediaFormatBase | format.format_bits)) {
      return which + " has the format word " + std::to_string(record.format) + " where " +
             std::to_string(kMediaFormatBase | format.format_bits) + " is due";
    }
    if (record.inner_size != 168 || record.inner_version != 1 || record.size != sizeof(HostRecord) ||
        record.version != 1) {
      return which + " has a wrong header: size " + std::to_string(record.size) + ", version " +
             std::to_string(record.version) + ", inner size " + std::to_string(record.inner_size) + ", inner version " +
             std::to_string(record.inner_version);
    }
    // The length in the record and the bytes that came with it are separate values; the later
    // checks work on the bytes.
    if (record.length != frames[i].bytes.size()) return which + "'s length differs from its frame";
    if (record.frame_type != types[i]) {
      return which + " has frame type " + std::to_string(record.frame_type) + " where its picture is of type " +
             std::to_string(types[i]);
    }
    if (record.flags != 0 || record.extra_length != 0) {
      return which + " has flags " + std::to_string(record.flags) + " and " + std::to_string(record.extra_length) +
             " bytes of extra data, where neither motion, a stream request nor extra data was due";
    }
  }
  return "";
}

// The records of an H.264 or H.265 stream: each NAL unit behind a four-byte start code, and each key frame
// led by the parameter sets.
std::string CheckAnnexB(const NalSyntax& syntax, const std::vector<HostFrame>& frames) {
  // 7 is the H.264 sequence parameter set and 32 the H.265 video parameter set, the first of each
  // codec's sets in stream order.
  const int first_set = &syntax == &kH264 ? 7 : 32;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Bytes bytes = ToBytes(frames[i].bytes);
    // Five bytes are the start code and at least one byte of NAL header, so the type read below
    // has a byte to look at.
    if (bytes.size() < 5 || !std::equal(std::begin(kStartCode), std::end(kStartCode), bytes.begin())) {
      return "record " + std::to_string(i) + " does not begin with 00 00 00 01: " + Hex(bytes, 0);
    }
    if (frames[i].record.frame_type == 1 && syntax.type(Bytes(bytes.begin() + 4, bytes.end())) != first_set) {
      return "key frame " + std::to_string(i) + " does not begin with its parameter sets: " + Hex(bytes, 0);
    }
    // Starts behind the leading start code, which also keeps at - 1 in range. In 00 00 00 01 the
    // match is at the second zero with a zero before it and passes; 00 00 01 behind a non-zero
    // byte is the three-byte form.
    for (std::size_t at = 4; at + 3 <= bytes.size(); ++at) {
      if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at - 1] != 0) {
        return "record " + std::to_string(i) + " has a NAL unit behind a three-byte start code at byte " +
               std::to_string(at);
      }
    }
  }
  return "";
}

// Needs at least one record, since the span is taken from the first and the last.
std::string CheckTimes(const std::vector<HostFrame>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::int64_t drift = FrameTimeMs(frames[i]) - frames[i].received_wall_ms;
    if (std::llabs(drift) > kClockToleranceMs) {
      return "record " + std::to_string(i) + "'s time is " + std::to_string(drift) + " ms from the wall clock";
    }
    // Equal times pass; only a step backwards is a fault.
    if (i > 0 && FrameTimeMs(frames[i]) < FrameTimeMs(frames[i - 1])) {
      return "record " + std::to_string(i) + "'s time goes back by " +
             std::to_string(FrameTimeMs(frames[i - 1]) - FrameTimeMs(frames[i])) + " ms";
    }
  }
  const double span = static_cast<double>(FrameTimeMs(frames.back()) - FrameTimeMs(frames.front()));
  // There is one gap fewer than there are records. At 25 pictures a second, 101 records would be
  // due 4000 ms and pass from 3940 to 4060.
  const double due = static_cast<double>(frames.size() - 1) * kFrameMs;
  if (span < due - kTimeToleranceMs || span > due + kTimeToleranceMs) {
    return "the records' times span " + std::to_string(span) + " ms where their pictures span " + std::to_string(due) +
           " ms";
  }
  return "";
}

// --- Audio ---

// A 16-bit sample that a mu-law code decodes to exactly is encoded as that code again; but both zero codes
// decode to 0, which encodes as the positive one.
constexpr std::uint8_t kNegativeZero = 0x7f;
constexpr std::uint8_t kPositiveZero = 0xff;

// One step of the mu-law scale at a 16-bit sample's magnitude: 8 in the first segment, doubling with each.
int MuLawStep(int sample) {
  // Mu-law adds a bias of 132 before it picks the segment, and the cap keeps loud samples in the
  // last one. For a sample of 1000 the sum is 1132, which passes 256, 512 and 1024, so the segment
  // is 3 and the step 64.
  const int magnitude = std::min(std::abs(sample) + 132, 32767);
  int segment = 0;
  while (segment < 7 && magnitude >= (256 << segment)) ++segment;
  return 8 << segment;
}

// The low byte comes first, and the cast restores the sign: ff ff becomes -1. An odd last byte is
// dropped.
std::vector<std::int16_t> Samples(const Bytes& little_endian) {
  std::vector<std::int16_t> samples(little_endian.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(little_endian[2 * i] | little_endian[2 * i + 1] << 8);
  return samples;
}

// Joining the records drops their boundaries, so how the audio was cut into records plays no part
// in the comparison.
Bytes Concatenated(const std::vector<HostFrame>& frames) {
  Bytes all;
  for (const HostFrame& frame : frames) all.insert(all.end(), frame.bytes.begin(), frame.bytes.end());
  return all;
}

std::string CheckAudioRecords(const std::vector<HostFrame>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const HostRecord& record = frames[i].record;
    // Every audio handler has codec code 9, whose format bits are 0x80.
    if (record.format != (kMediaFormatBase | 0x80)) {
      return "audio record " + std::to_string(i) + " has the format word " + std::to_string(record.format);
    }
    // Unlike the video check, this one also refuses an empty record.
    if (record.length != frames[i].bytes.size() || record.length == 0) {
      return "audio record " + std::to_string(i) + " has length " + std::to_string(record.length);
    }
    const std::int64_t drift = FrameTimeMs(frames[i]) - frames[i].received_wall_ms;
    if (std::llabs(drift) > kClockToleranceMs) {
      return "audio record " + std::to_string(i) + "'s time is " + std::to_string(drift) + " ms from the wall clock";
    }
  }
  return "";
}

// Passes if `got` is an unbroken run of `expected` from the offset on; it may stop before the end
// of `expected`.
std::string CompareStreams(const Bytes& expected, const Bytes& got, std::size_t offset) {
  // The size test must come first, as it keeps std::equal from reading past the end of `expected`.
  // It also catches a failed search, whose offset is the full size.
  if (offset + got.size() > expected.size() ||
      !std::equal(got.begin(), got.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset))) {
    // The offset is capped so that the range stays valid even for one past the end. The position
    // reported below counts from the offset, not from the start of the clip.
    const Bytes part(expected.begin() + static_cast<std::ptrdiff_t>(std::min(offset, expected.size())), expected.end());
    const std::size_t at = FirstDifference(part, got);
    return std::to_string(got.size()) + " bytes from byte " + std::to_string(offset) + " of the " +
           std::to_string(expected.size()) + " due; first difference at byte " + std::to_string(at) + ": expected " +
           Hex(part, at) + ", got " + Hex(got, at);
  }
  return "";
}

}  // namespace

// GoogleTest calls a function of this name and signature to print a value, so a failure shows the
// format's name instead of its raw bytes.
void PrintTo(const VideoFormat& format, std::ostream* out) { *out << format.name; }
void PrintTo(const AudioFormat& format, std::ostream* out) { *out << format.name; }

// An empty result comes with the error set. NAL units are put together again by AnnexB, so these
// bytes may differ from the clip's in their start codes.
std::vector<Bytes> ClipPictures(const VideoFormat& format, std::string& error) {
  const std::filesystem::path path = e2e::MakeClip(format.clip, error);
  if (path.empty()) return {};
  const Bytes clip = ReadFile(path);
  std::vector<Bytes> pictures;
  if (const NalSyntax* syntax = SyntaxOf(format.clip)) {
    for (const std::vector<Bytes>& unit : AccessUnits(clip, *syntax)) pictures.push_back(AnnexB(unit));
  } else if (format.clip == ClipKind::kMp4v) {
    pictures = e2e::Mp4vFrames(clip);
  } else {
    pictures = e2e::JpegPictures(clip);
  }
  if (pictures.empty()) error = "the clip holds no picture";
  return pictures;
}

std::size_t PicturesDue(const VideoFormat& format) {
  std::string error;
  const std::size_t pictures = ClipPictures(format, error).size();
  // The sizes are unsigned, so the comparison guards the subtraction against wrapping. A clip that
  // could not be made has no pictures and gives 0.
  return pictures > format.lost_at_end ? pictures - format.lost_at_end : 0;
}

std::string JudgeVideo(const VideoFormat& format, const std::vector<HostFrame>& frames) {
  std::string error;
  const std::vector<Bytes> pictures = ClipPictures(format, error);
  if (pictures.empty()) return error;
  const std::vector<std::uint8_t> types = ClipFrameTypes(format, ReadFile(e2e::MakeClip(format.clip, error)), error);
  // Later steps use the same index for a picture and its type, so unequal lists cannot be judged.
  if (types.size() != pictures.size()) return error.empty() ? "the clip's pictures and types differ" : error;
  std::string counts =
      std::to_string(frames.size()) + " records for a clip of " + std::to_string(pictures.size()) + " pictures";
  // With 100 pictures and one that may be lost at the end, 99 or 100 records pass. Adding on the
  // left avoids an unsigned subtraction that could wrap.
  if (frames.size() + format.lost_at_end < pictures.size() || frames.size() > pictures.size()) return counts;
  if (frames.front().record.frame_type != 1) return "the first record is not a key frame";

  if (std::string fault = CheckRecordFields(format, frames, types); !fault.empty()) return fault;
  if (const NalSyntax* syntax = SyntaxOf(format.clip)) {
    if (std::string fault = CheckAnnexB(*syntax, frames); !fault.empty()) return fault;
  }
  if (std::string fault = CheckTimes(frames); !fault.empty()) return fault;

  std::vector<Bytes> received;
  received.reserve(frames.size());
  for (const HostFrame& frame : frames) received.push_back(ToBytes(frame.bytes));
  // Takes only as many of the clip's pictures as there are records, so pictures lost at the end do
  // not count as a difference. Both sides go through the same decoder, which leaves the stream as
  // the one thing that can differ.
  const Bytes sent = DecodedPictures(
      format, std::vector<Bytes>(pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(frames.size())),
      "sent." + std::string(format.demuxer), error);
  const Bytes got = DecodedPictures(format, received, "received." + std::string(format.demuxer), error);
  if (sent.empty() || got.empty()) return "FFmpeg decoded nothing: " + error;
  const std::size_t picture_bytes = PictureBytes(format.clip);
  // Without this, a decoder that dropped the same pictures on both sides would let the comparison
  // below pass.
  if (sent.size() != frames.size() * picture_bytes) {
    return "FFmpeg decoded " + std::to_string(sent.size() / picture_bytes) + " pictures from the clip's first " +
           std::to_string(frames.size());
  }
  if (sent != got) {
    // The byte position divided by the picture size gives the picture, counted from 0: byte
    // 3,000,000 of a 1280 x 720 stream is in picture 2. If one side is just shorter, the position
    // is its end.
    const std::size_t at = FirstDifference(sent, got);
    return "the decoded pictures differ from picture " + std::to_string(at / picture_bytes) + " on (" +
           std::to_string(got.size() / picture_bytes) + " decoded from the records, " + std::to_string(frames.size()) +
           " from the clip)";
  }
  return "";
}

std::filesystem::path AudioClipFile(const AudioFormat& format, std::string& error) {
  // Only L16 has a clip derived from another one: the mu-law clip decoded to big-endian samples.
  // ExpectedAudio depends on that origin.
  if (format.clip != ClipKind::kL16) return e2e::MakeClip(format.clip, error);
  const std::filesystem::path mu_law = e2e::MakeClip(ClipKind::kPcmu, error);
  if (mu_law.empty()) return {};
  std::filesystem::path l16 = ClipFolder() / "clip-from-mu-law.s16be";
  // The decoded file is kept and reused, so it has to be removed by hand if the mu-law clip
  // changes.
  if (std::filesystem::exists(l16)) return l16;
  const CommandResult made =
      RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "mulaw", "-ar", "8000", "-ac",
                  "1", "-i", mu_law.string(), "-f", "s16be", l16.string()});
  if (!made.ok()) {
    error = "ffmpeg could not decode the mu-law clip: " + made.err;
    return {};
  }
  return l16;
}

// AAC gives one element per access unit; the other codecs give a single element with the whole
// stream. An empty list means failure, with the error set.
std::vector<Bytes> ExpectedAudio(const AudioFormat& format, std::string& error) {
  switch (format.clip) {
    case ClipKind::kPcmu:
    case ClipKind::kG726: {
      const std::filesystem::path path = e2e::MakeClip(format.clip, error);
      if (path.empty()) return {};
      return {ReadFile(path)};
    }
    case ClipKind::kL16: {
      const std::filesystem::path path = e2e::MakeClip(ClipKind::kPcmu, error);
      if (path.empty()) return {};
      Bytes codes = ReadFile(path);
      // The L16 samples were decoded from these codes, so encoding them again gives the codes
      // back, apart from negative zero, which returns as the positive one.
      std::replace(codes.begin(), codes.end(), kNegativeZero, kPositiveZero);
      return {codes};
    }
    case ClipKind::kAac: {
      const std::filesystem::path path = e2e::MakeClip(format.clip, error);
      if (path.empty()) return {};
      std::vector<Bytes> units;
      for (const Bytes& unit : e2e::AdtsAccessUnits(ReadFile(path))) {
        // The first two bytes give the header length, 16 bits. The next two hold the size in the
        // upper 13 bits and an index of 0 in the lower 3, hence the shift: 300 bytes give 0x0960.
        // Sizes up to 8191 fit.
        const std::size_t bits = unit.size() << 3;
        Bytes framed = {0x00, 0x10, static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
        framed.insert(framed.end(), unit.begin(), unit.end());
        units.push_back(std::move(framed));
      }
      return units;
    }
    case ClipKind::kPcma: {
      // One mu-law code for each A-law code.
      const std::filesystem::path path = e2e::MakeClip(format.clip, error);
      if (path.empty()) return {};
      // Only the size counts here. The zeros are placeholders that JudgeAudio does not compare,
      // because converting A-law to mu-law is not exact.
      return {Bytes(ReadFile(path).size(), 0)};
    }
    default: error = "not an audio clip"; return {};
  }
}

// For AAC the sum includes the four bytes put before each access unit. It is 0 when the expected
// audio cannot be made.
std::size_t ExpectedAudioBytes(const AudioFormat& format) {
  std::string error;
  std::size_t bytes = 0;
  for (const Bytes& part : ExpectedAudio(format, error)) bytes += part.size();
  return bytes;
}

// from_start tells whether the first record must be the clip's beginning. If not, the first
// record's bytes are looked up in the clip, and everything after it must follow on without a gap.
std::string JudgeAudio(const AudioFormat& format, const std::vector<HostFrame>& frames, bool from_start) {
  if (frames.empty()) return "no audio record";
  if (std::string fault = CheckAudioRecords(frames); !fault.empty()) return fault;
  std::string error;
  const std::vector<Bytes> expected = ExpectedAudio(format, error);
  if (expected.empty()) return error;

  if (format.clip == ClipKind::kAac) {
    std::size_t first = 0;
    if (!from_start) {
      const Bytes head = ToBytes(frames.front().bytes);
      // A unit that is not found gives expected.size(), which the range check below turns into a
      // fault, as there is at least one record.
      first = static_cast<std::size_t>(std::find(expected.begin(), expected.end(), head) - expected.begin());
    }
    if (first + frames.size() > expected.size()) {
      return std::to_string(frames.size()) + " access units from unit " + std::to_string(first) + " of " +
             std::to_string(expected.size());
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Bytes got = ToBytes(frames[i].bytes);
      if (got != expected[first + i]) {
        return "audio record " + std::to_string(i) + " is not access unit " + std::to_string(first + i) +
               " behind its AU-header section: " + CompareStreams(expected[first + i], got, 0);
      }
    }
    return "";
  }

  const Bytes got = Concatenated(frames);
  if (format.clip != ClipKind::kPcma) {
    std::size_t offset = 0;
    if (!from_start) {
      const Bytes head = ToBytes(frames.front().bytes);
      // The earliest place where the first record's bytes occur is taken as the start. If there is
      // none, the offset is the full size and CompareStreams reports it.
      offset = static_cast<std::size_t>(std::search(expected[0].begin(), expected[0].end(), head.begin(), head.end()) -
                                        expected[0].begin());
    }
    return CompareStreams(expected[0], got, offset);
  }

  // PCMA: what FFmpeg decodes from the mu-law records against what it decodes from the clip.
  if (!from_start) return "PCMA is judged from the start of the clip only";
  // The whole clip is due here, whereas the other codecs may stop early. Equal counts also let the
  // samples be compared pair by pair.
  if (got.size() != expected[0].size()) {
    return std::to_string(got.size()) + " mu-law samples for " + std::to_string(expected[0].size()) + " A-law ones";
  }
  const std::filesystem::path received = ClipFolder() / "received.ulaw";
  WriteFile(received, got);
  const Bytes sent_samples =
      DecodeWithFfmpeg({"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", e2e::MakeClip(format.clip, error).string()},
                       {"-f", "s16le"}, error);
  const Bytes got_samples =
      DecodeWithFfmpeg({"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", received.string()}, {"-f", "s16le"}, error);
  const std::vector<std::int16_t> sent = Samples(sent_samples);
  const std::vector<std::int16_t> back = Samples(got_samples);
  // Guards the loop below, which reads both lists with one index.
  if (sent.empty() || sent.size() != back.size()) return "FFmpeg decoded unequal sample counts: " + error;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // The tolerance is two mu-law steps at the clip's sample, so it grows with loudness: 16 around
    // silence, 128 at a sample of 1000.
    if (std::abs(sent[i] - back[i]) > 2 * MuLawStep(sent[i])) {
      return "sample " + std::to_string(i) + " came back as " + std::to_string(back[i]) + " where the clip has " +
             std::to_string(sent[i]) + ", more than a mu-law step away";
    }
  }
  return "";
}

}  // namespace corvane::test::streaming
