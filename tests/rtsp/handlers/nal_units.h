// NAL units made in the tests, and a bench that hands them to a packet handler the way the session driver does:
// each payload written to the start of the video buffer, then ProcessPacket.
#ifndef CORVANE_TESTS_RTSP_HANDLERS_NAL_UNITS_H_
#define CORVANE_TESTS_RTSP_HANDLERS_NAL_UNITS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "rtsp/handlers/packet_handler.h"
#include "rtsp/media/media_buffer.h"

namespace corvane::video_test {

using Bytes = std::vector<std::uint8_t>;

// Writes bit fields and, when done, the rbsp stop bit and the emulation prevention bytes a NAL unit needs.
class BitWriter {
 public:
  BitWriter& Bits(std::uint64_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) bits_.push_back(((value >> i) & 1) != 0);
    return *this;
  }
  BitWriter& Ue(std::uint32_t value) {
    const std::uint64_t code = std::uint64_t{value} + 1;
    unsigned length = 0;
    while ((code >> length) > 1) ++length;
    return Bits(0, length).Bits(code, length + 1);
  }
  // Bytes that contain no zero, so they never need emulation prevention.
  BitWriter& Filler(std::size_t bytes, std::uint8_t seed = 0x5A) {
    for (std::size_t i = 0; i < bytes; ++i) Bits(static_cast<std::uint8_t>(seed + i * 13) | 0x01, 8);
    return *this;
  }
  Bytes Finish() {
    Bits(1, 1);
    while (bits_.size() % 8 != 0) bits_.push_back(false);
    Bytes out;
    unsigned zeros = 0;
    for (std::size_t i = 0; i < bits_.size(); i += 8) {
      std::uint8_t byte = 0;
      for (std::size_t j = 0; j < 8; ++j) byte = static_cast<std::uint8_t>(byte << 1 | bits_[i + j]);
      if (zeros >= 2 && byte <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<bool> bits_;
};

// The units joined as an Annex-B stream, each led by 00 00 00 01.
inline Bytes AnnexB(std::initializer_list<std::span<const std::uint8_t>> units) {
  std::size_t length = 0;
  for (const auto unit : units) length += 4 + unit.size();
  Bytes joined(length);
  std::uint8_t* at = joined.data();
  for (const auto unit : units) {
    at[3] = 1;
    if (!unit.empty()) std::memcpy(at + 4, unit.data(), unit.size());
    at += 4 + unit.size();
  }
  return joined;
}

namespace h264 {

constexpr std::uint8_t kSpsHeader = 0x67;
constexpr std::uint8_t kPpsHeader = 0x68;
constexpr std::uint8_t kIdrHeader = 0x65;
constexpr std::uint8_t kSliceHeader = 0x41;   // non-IDR, referenced
constexpr std::uint8_t kBSliceHeader = 0x01;  // non-IDR, not referenced
constexpr std::uint8_t kSeiHeader = 0x06;

// slice_type values (ITU-T H.264 table 7-6).
constexpr std::uint32_t kP = 0, kB = 1, kI = 2;

struct Timing {
  std::uint32_t num_units_in_tick;
  std::uint32_t time_scale;
  bool fixed;
};

// A Baseline SPS of width_mbs x height_mbs macroblocks, cropped by crop_bottom x 2 lines.
inline Bytes Sps(std::uint32_t width_mbs, std::uint32_t height_mbs, std::uint32_t crop_bottom = 0,
                 std::optional<Timing> timing = std::nullopt) {
  BitWriter w;
  w.Bits(kSpsHeader, 8).Bits(66, 8).Bits(0xC0, 8).Bits(30, 8);   // profile, constraint flags, level
  w.Ue(0).Ue(0).Ue(2).Ue(1).Bits(0, 1);                          // id, frame_num, poc type, refs, gaps
  w.Ue(width_mbs - 1).Ue(height_mbs - 1).Bits(1, 1).Bits(1, 1);  // size, frame_mbs_only, direct_8x8
  w.Bits(crop_bottom != 0, 1);
  if (crop_bottom != 0) w.Ue(0).Ue(0).Ue(0).Ue(crop_bottom);
  w.Bits(timing.has_value(), 1);  // vui_parameters_present_flag
  if (timing) {
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);  // aspect ratio, overscan, video signal, chroma location
    w.Bits(1, 1).Bits(timing->num_units_in_tick, 32).Bits(timing->time_scale, 32).Bits(timing->fixed, 1);
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);  // NAL and VCL HRD, pic_struct, bitstream restriction
  }
  return w.Finish();
}

// A PPS; `variant` makes PPSs of one id that differ.
inline Bytes Pps(std::uint32_t id, std::uint32_t variant = 0) {
  return BitWriter().Bits(kPpsHeader, 8).Ue(id).Ue(0).Bits(0, 2).Ue(0).Ue(variant).Ue(0).Finish();
}

// A slice of `filler` payload bytes behind its first header fields.
inline Bytes Slice(std::uint8_t header, std::uint32_t first_mb, std::uint32_t slice_type, std::size_t filler = 16,
                   std::uint8_t seed = 0x5A) {
  return BitWriter().Bits(header, 8).Ue(first_mb).Ue(slice_type).Ue(0).Filler(filler, seed).Finish();
}

inline Bytes Sei(std::size_t length) {
  Bytes sei(length, 0x55);
  sei[0] = kSeiHeader;
  return sei;
}

}  // namespace h264

namespace h265 {

// nal_unit_type values (ITU-T H.265 table 7-1).
constexpr std::uint8_t kTrailR = 1;
constexpr std::uint8_t kIdrWRadl = 19;
constexpr std::uint8_t kVps = 32;
constexpr std::uint8_t kSps = 33;
constexpr std::uint8_t kPps = 34;
constexpr std::uint8_t kPrefixSei = 39;

// slice_type values (ITU-T H.265 table 7-7).
constexpr std::uint32_t kB = 0, kP = 1, kI = 2;

// Parameter sets of a 320x240 clip at 25 fps made by an x265 encoder.
inline const Bytes kVpsUnit = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00,
                               0x9e, 0x08, 0x00, 0x00, 0x03, 0x00, 0x00, 0x3c, 0x95, 0x98, 0x09};
inline const Bytes kSpsUnit = {0x42, 0x01, 0x01, 0x04, 0x08, 0x00, 0x00, 0x03, 0x00, 0x9e, 0x08, 0x00, 0x00, 0x03, 0x00,
                               0x00, 0x3c, 0x90, 0x01, 0x41, 0x01, 0xe2, 0xcb, 0x2b, 0x34, 0x92, 0x65, 0x78, 0x0b, 0x70,
                               0x20, 0x20, 0x00, 0x40, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x06, 0x42};
inline const Bytes kPpsUnit = {0x44, 0x01, 0xc1, 0x72, 0x86, 0x0c, 0x46, 0x24};

inline BitWriter Header(std::uint8_t type) {
  BitWriter w;
  w.Bits(0, 1).Bits(type, 6).Bits(0, 6).Bits(1, 3);
  return w;
}

// A profile_tier_level(1, 0) of Main profile, level 3.
inline BitWriter& Ptl(BitWriter& w) {
  return w.Bits(0x01, 8).Bits(0x60000000, 32).Bits(0x9, 4).Bits(0, 43).Bits(0, 1).Bits(90, 8);
}

inline Bytes Vps(std::uint32_t id, std::uint32_t layer_sets_minus1 = 0) {
  BitWriter w = Header(kVps);
  w.Bits(id, 4).Bits(1, 1).Bits(1, 1).Bits(0, 6).Bits(0, 3).Bits(1, 1).Bits(0xFFFF, 16);
  Ptl(w).Bits(1, 1).Ue(4).Ue(0).Ue(0);  // sub-layer ordering
  w.Bits(0, 6).Ue(layer_sets_minus1);   // vps_max_layer_id, vps_num_layer_sets_minus1
  for (std::uint32_t i = 0; i < std::min<std::uint32_t>(layer_sets_minus1, 8); ++i) w.Bits(1, 1);
  return w.Bits(0, 1).Ue(0).Bits(0, 1).Finish();  // no timing, no HRD, no extension
}

// An SPS without VUI, or with VUI timing giving time_scale / num_units_in_tick frames a second.
inline Bytes Sps(std::uint32_t id, std::uint32_t width, std::uint32_t height, std::uint32_t time_scale = 0,
                 std::uint32_t num_units_in_tick = 0) {
  BitWriter w = Header(kSps);
  w.Bits(0, 4).Bits(0, 3).Bits(1, 1);
  Ptl(w).Ue(id).Ue(1).Ue(width).Ue(height).Bits(0, 1);  // chroma 4:2:0, no conformance window
  w.Ue(0).Ue(0).Ue(4).Bits(1, 1).Ue(4).Ue(0).Ue(0);     // bit depths, poc lsb, sub-layer ordering
  w.Ue(0).Ue(3).Ue(0).Ue(3).Ue(0).Ue(0);                // block sizes, transform depths
  w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);        // scaling lists, amp, sao, pcm
  w.Ue(0).Bits(0, 1).Bits(0, 1).Bits(0, 1);             // no st_ref_pic_sets, no long-term, tmvp, intra smoothing
  const bool vui = num_units_in_tick != 0;
  w.Bits(vui, 1);
  if (vui) {
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);  // aspect ratio, overscan, video signal, chroma location
    w.Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1);  // neutral chroma, field_seq, frame_field_info, display window
    w.Bits(1, 1).Bits(num_units_in_tick, 32).Bits(time_scale, 32).Bits(0, 1).Bits(0, 1);  // timing, no HRD
    w.Bits(0, 1);                                                                         // bitstream restriction
  }
  return w.Bits(0, 1).Finish();  // sps_extension_present_flag
}

// A PPS; `variant` makes PPSs of one id that differ.
inline Bytes Pps(std::uint32_t id, std::uint32_t variant = 0) {
  return Header(kPps).Ue(id).Ue(0).Bits(0, 1).Bits(0, 1).Bits(0, 3).Ue(variant).Finish();
}

// A slice segment of `filler` payload bytes behind its header's first fields (PPS 0 without extra bits).
inline Bytes Slice(std::uint8_t type, bool first_in_picture, std::uint32_t slice_type, std::size_t filler = 16,
                   std::uint8_t seed = 0x5A) {
  BitWriter w = Header(type);
  w.Bits(first_in_picture, 1);
  if (!first_in_picture) return w.Filler(filler, seed).Finish();
  if (type >= 16 && type <= 23) w.Bits(0, 1);  // no_output_of_prior_pics_flag
  return w.Ue(0).Ue(slice_type).Filler(filler, seed).Finish();
}

}  // namespace h265

// The session driver's video and user-data buffers, and the way it feeds a handler.
struct HandlerBench {
  MediaBuffer video{"   Video Buffer", 0x40000, 0x400000, 1.05f};
  MediaBuffer user_data{"Userdata Buffer", 256, 0x10000, 256u};

  // The payload written to the start of the video buffer as the source writes it, then processed; the
  // handler's result.
  std::uint32_t Push(MediaSessionPacketHandler& handler, std::span<const std::uint8_t> payload, std::uint64_t time) {
    std::uint32_t granted = 0;
    std::uint8_t* target = video.GetBuffer(static_cast<std::uint32_t>(payload.size()), &granted);
    if (!payload.empty()) std::memcpy(target, payload.data(), payload.size());
    return handler.ProcessPacket(static_cast<std::uint32_t>(payload.size()), time);
  }
  // The frame that the payload finished, if any.
  std::optional<Bytes> Feed(MediaSessionPacketHandler& handler, std::span<const std::uint8_t> payload,
                            std::uint64_t time = 0) {
    const std::uint32_t length = Push(handler, payload, time);
    if (length == 0) return std::nullopt;
    return Bytes(video.GetData(), video.GetData() + length);
  }
};

// Pictures in decode order and what leaves when each one starts, for the one-frame delay once B pictures
// appear. Each picture is one slice; a frame type (1 I, 2 P, 3 B) with its capture time.
struct TimedPicture {
  std::uint8_t frame_type;
  std::uint64_t time;
};

struct DelayCase {
  const char* name;
  std::vector<TimedPicture> pictures;
  std::vector<std::optional<TimedPicture>> leaving;  // one for each picture
};

inline const std::vector<DelayCase>& DelayCases() {
  static const std::vector<DelayCase> cases = {
      {"without B pictures each frame leaves at the next picture",
       {{1, 0}, {2, 1}, {2, 2}, {1, 3}},
       {std::nullopt, TimedPicture{1, 0}, TimedPicture{2, 1}, TimedPicture{2, 2}}},
      {"from the first B picture on, one frame late",
       {{1, 0}, {2, 3}, {3, 1}, {3, 2}, {2, 6}, {2, 7}},
       {std::nullopt, TimedPicture{1, 0}, TimedPicture{2, 3}, std::nullopt, TimedPicture{3, 1}, TimedPicture{3, 2}}},
      {"a frame leaves with the earlier of its time and its successor's",
       {{1, 0}, {2, 3}, {3, 1}, {3, 2}, {2, 6}, {3, 4}, {3, 5}, {2, 9}, {2, 10}},
       {std::nullopt, TimedPicture{1, 0}, TimedPicture{2, 3}, std::nullopt, TimedPicture{3, 1}, TimedPicture{3, 2},
        TimedPicture{2, 4}, TimedPicture{3, 5}, TimedPicture{3, 6}}},
  };
  return cases;
}

}  // namespace corvane::video_test

#endif  // CORVANE_TESTS_RTSP_HANDLERS_NAL_UNITS_H_
