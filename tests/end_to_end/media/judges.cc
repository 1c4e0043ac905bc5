#include "end_to_end/media/judges.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/media/session/framed_source.h"

namespace corvane::test::e2e {
namespace {

std::string Hex(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t count = 16) {
  std::string text;
  for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", bytes[i]);
    text += byte;
  }
  return text.empty() ? "(none)" : text;
}

std::size_t FirstDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t common = std::min(a.size(), b.size());
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()).first - a.begin());
}

std::string CompareBytes(const std::string& what, std::span<const std::uint8_t> expected,
                         std::span<const std::uint8_t> got) {
  if (std::ranges::equal(expected, got)) return "";
  const std::size_t at = FirstDifference(expected, got);
  return what + ": " + std::to_string(got.size()) + " bytes where " + std::to_string(expected.size()) +
         " were sent; first difference at byte " + std::to_string(at) + ": expected " + Hex(expected, at) + ", got " +
         Hex(got, at);
}

std::string CompareUnits(const std::string& what, const std::vector<Bytes>& expected, const std::vector<Bytes>& got) {
  for (std::size_t i = 0; i < std::min(expected.size(), got.size()); ++i) {
    if (std::string difference = CompareBytes(what + " " + std::to_string(i), expected[i], got[i]);
        !difference.empty()) {
      return difference + " (of " + std::to_string(got.size()) + " received, " + std::to_string(expected.size()) +
             " sent)";
    }
  }
  if (got.size() != expected.size()) {
    return std::to_string(got.size()) + " " + what + "s received where " + std::to_string(expected.size()) +
           " were sent (the first " + std::to_string(std::min(got.size(), expected.size())) + " match)";
  }
  return "";
}

std::string Truncations(const ReceivedStream& stream) {
  for (std::size_t i = 0; i < stream.units.size(); ++i) {
    if (stream.units[i].truncated != 0) {
      return "unit " + std::to_string(i) + " was cut by " + std::to_string(stream.units[i].truncated) + " bytes";
    }
  }
  return "";
}

std::vector<Bytes> UnitBytes(const ReceivedStream& stream) {
  std::vector<Bytes> units;
  for (const ReceivedUnit& unit : stream.units) units.push_back(unit.data);
  return units;
}

Bytes Concatenated(const ReceivedStream& stream) {
  Bytes all;
  for (const ReceivedUnit& unit : stream.units) all.insert(all.end(), unit.data.begin(), unit.data.end());
  return all;
}

// Seconds of the stream's bytes before its last unit, at bytes_per_second.
std::function<double(const ReceivedStream&)> SampleSpan(double bytes_per_second) {
  return [bytes_per_second](const ReceivedStream& stream) {
    std::size_t before_last = 0;
    for (std::size_t i = 0; i + 1 < stream.units.size(); ++i) before_last += stream.units[i].data.size();
    return static_cast<double>(before_last) / bytes_per_second;
  };
}

std::function<double(const ReceivedStream&)> FixedSpan(double seconds) {
  return [seconds](const ReceivedStream&) { return seconds; };
}

Judge VideoTiming(Judge judge, std::size_t pictures) {
  judge.pictures = pictures;
  judge.span = FixedSpan(pictures > 0 ? static_cast<double>(pictures - 1) / kVideoFrameRate : 0);
  return judge;
}

// A judge whose expected units are a list, compared with what the stream's units become through pick.
Judge UnitListJudge(const std::string& what, std::vector<Bytes> expected,
                    const std::function<std::vector<Bytes>(const ReceivedStream&)>& pick) {
  auto shared = std::make_shared<const std::vector<Bytes>>(std::move(expected));
  Judge judge;
  judge.enough = [shared, pick](const ReceivedStream& stream) { return pick(stream).size() >= shared->size(); };
  judge.verdict = [shared, pick, what](const ReceivedStream& stream) {
    if (std::string cut = Truncations(stream); !cut.empty()) return cut;
    return CompareUnits(what, *shared, pick(stream));
  };
  return judge;
}

// What tells the NAL units of the two codecs apart.
struct NalSyntax {
  std::size_t header_bytes;
  int (*type)(std::span<const std::uint8_t> nal);
  bool (*is_vcl)(std::span<const std::uint8_t> nal);
  int first_parameter_set, last_parameter_set;
  // Types that only RTP packets use (aggregates, fragments): a unit of one was not taken apart.
  int first_packet_type, last_packet_type;
};

int H264Type(std::span<const std::uint8_t> nal) { return nal.empty() ? -1 : nal[0] & 0x1f; }
int H265Type(std::span<const std::uint8_t> nal) { return nal.empty() ? -1 : (nal[0] >> 1) & 0x3f; }

// SPS and PPS; STAP-A to FU-B (RFC 6184 section 5.2).
constexpr NalSyntax kH264Syntax = {1, H264Type, IsH264Vcl, 7, 8, 24, 29};
// VPS, SPS and PPS; AP, FU and PACI (RFC 7798 section 4.4).
constexpr NalSyntax kH265Syntax = {2, H265Type, IsH265Vcl, 32, 34, 48, 50};

// The clip's coded slices come back in order, byte for byte; what the server adds besides them may only be
// the clip's own parameter sets (or SEI and delimiters, which are not compared). A slice that starts its
// picture has first_mb_in_slice 0 (H.264: ue(v) "1") or first_slice_segment_in_pic_flag 1 (H.265): either
// way, the bit after the NAL header is set.
Judge NalJudge(const Bytes& clip, const NalSyntax& syntax) {
  const std::vector<Bytes> nals = AnnexBNalUnits(clip);
  auto slices = [syntax](const std::vector<Bytes>& units) {
    std::vector<Bytes> vcl;
    for (const Bytes& nal : units) {
      if (syntax.is_vcl(nal)) vcl.push_back(nal);
    }
    return vcl;
  };
  std::size_t pictures = 0;
  for (const Bytes& nal : slices(nals))
    pictures += nal.size() > syntax.header_bytes && (nal[syntax.header_bytes] & 0x80);
  Judge judge = UnitListJudge("coded slice", slices(nals),
                              [slices](const ReceivedStream& stream) { return slices(UnitBytes(stream)); });
  judge.verdict = [syntax, nals, compare_slices = judge.verdict](const ReceivedStream& stream) -> std::string {
    for (std::size_t i = 0; i < stream.units.size(); ++i) {
      const Bytes& unit = stream.units[i].data;
      const int type = syntax.type(unit);
      if (type >= syntax.first_packet_type && type <= syntax.last_packet_type) {
        return "unit " + std::to_string(i) + " is of packet type " + std::to_string(type) +
               ", not a NAL unit: " + Hex(unit, 0);
      }
      if (type >= syntax.first_parameter_set && type <= syntax.last_parameter_set &&
          std::ranges::find(nals, unit) == nals.end()) {
        return "unit " + std::to_string(i) + " is a parameter set (type " + std::to_string(type) +
               ") that the clip does not hold: " + Hex(unit, 0, 64);
      }
    }
    return compare_slices(stream);
  };
  return VideoTiming(std::move(judge), pictures);
}

// MPEG-4 Visual: a server may take the configuration out of the frames and announce it in the fmtp "config"
// only (RFC 6416 section 7.1), as GStreamer does. So the frames are compared without it, and the
// configuration must have come either in-band or as the layer's config.
Judge Mp4vJudge(const Bytes& clip) {
  const Bytes configuration = Mp4vConfiguration(clip);
  auto starts_with_configuration = [configuration](const Bytes& frame) {
    return frame.size() >= configuration.size() &&
           std::equal(configuration.begin(), configuration.end(), frame.begin());
  };
  auto without_configuration = [configuration, starts_with_configuration](std::vector<Bytes> frames) {
    for (Bytes& frame : frames) {
      if (starts_with_configuration(frame)) frame.erase(frame.begin(), frame.begin() + configuration.size());
    }
    return frames;
  };
  auto frames = [=](const ReceivedStream& stream) {
    std::vector<Bytes> units = UnitBytes(stream);
    std::string config = stream.config;
    for (char& c : config) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!units.empty() && !starts_with_configuration(units[0]) &&
        config != Hex(configuration, 0, configuration.size())) {
      const std::string error = "the configuration came neither in-band nor as config (\"" + config + "\")";
      return std::vector<Bytes>{Bytes(error.begin(), error.end())};
    }
    return without_configuration(std::move(units));
  };
  const std::vector<Bytes> sent = without_configuration(Mp4vFrames(clip));
  return VideoTiming(UnitListJudge("frame", sent, frames), sent.size());
}

// Samples: the stream's bytes in order are the clip's.
Judge SampleJudge(Bytes clip, double bytes_per_second) {
  auto shared = std::make_shared<const Bytes>(std::move(clip));
  Judge judge;
  judge.enough = [shared](const ReceivedStream& stream) { return Concatenated(stream).size() >= shared->size(); };
  judge.verdict = [shared](const ReceivedStream& stream) {
    if (std::string cut = Truncations(stream); !cut.empty()) return cut;
    return CompareBytes("samples", *shared, Concatenated(stream));
  };
  judge.span = SampleSpan(bytes_per_second);
  return judge;
}

// G.726: FFmpeg decodes what arrived as RFC 3551 packs it ("g726le") and the clip as it was made ("g726").
Judge G726Judge(const std::filesystem::path& clip_path) {
  const Bytes clip = ReadFile(clip_path);
  const std::size_t clip_size = clip.size();
  Judge judge;
  judge.enough = [clip_size](const ReceivedStream& stream) { return Concatenated(stream).size() >= clip_size; };
  judge.verdict = [clip_path](const ReceivedStream& stream) {
    if (std::string cut = Truncations(stream); !cut.empty()) return cut;
    const std::filesystem::path received = ClipFolder() / "received.g726";
    WriteFile(received, Concatenated(stream));
    std::string error;
    const Bytes sent = DecodeWithFfmpeg(
        {"-f", "g726", "-code_size", "4", "-sample_rate", "8000", "-i", clip_path.string()}, {"-f", "s16le"}, error);
    const Bytes got = DecodeWithFfmpeg(
        {"-f", "g726le", "-code_size", "4", "-sample_rate", "8000", "-i", received.string()}, {"-f", "s16le"}, error);
    if (sent.empty() || got.empty()) return error;
    return CompareBytes("decoded samples", sent, got);
  };
  judge.span = SampleSpan(kAudioSampleRate / 2.0);  // 4 bits a sample
  return judge;
}

// JPEG: the pictures that arrived, one Motion JPEG stream, decoded by FFmpeg as the clip is.
Judge JpegJudge(const std::filesystem::path& clip_path) {
  const std::size_t pictures = JpegPictures(ReadFile(clip_path)).size();
  Judge judge;
  judge.enough = [pictures](const ReceivedStream& stream) { return stream.units.size() >= pictures; };
  judge.verdict = [clip_path, pictures](const ReceivedStream& stream) -> std::string {
    if (std::string cut = Truncations(stream); !cut.empty()) return cut;
    if (stream.units.size() != pictures) {
      return std::to_string(stream.units.size()) + " pictures received where " + std::to_string(pictures) +
             " were sent";
    }
    const std::filesystem::path received = ClipFolder() / "received.mjpeg";
    WriteFile(received, Concatenated(stream));
    std::string error;
    const std::vector<std::string> raw = {"-f", "rawvideo"};  // in the pictures' own pixel format
    const Bytes sent = DecodeWithFfmpeg({"-f", "mjpeg", "-i", clip_path.string()}, raw, error);
    const Bytes got = DecodeWithFfmpeg({"-f", "mjpeg", "-i", received.string()}, raw, error);
    if (sent.empty() || got.empty()) return error;
    constexpr std::size_t kPictureBytes = kVideoWidth * kVideoHeight * 3 / 2;  // 4:2:0
    if (std::string difference = CompareBytes("decoded pixels", sent, got); !difference.empty()) {
      return difference + " (picture " + std::to_string(FirstDifference(sent, got) / kPictureBytes) + ")";
    }
    return "";
  };
  return VideoTiming(judge, pictures);
}

Judge MetadataJudge(std::size_t mtu) {
  std::vector<Bytes> documents;
  for (int index = 0; index < kMetadataDocuments; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, kMetadataPattern, index);
    documents.push_back(ReadFile(ClipFolder() / name));
  }
  auto buffers = [mtu](const ReceivedStream& stream) {
    std::vector<Bytes> found;
    for (const ReceivedUnit& unit : stream.units) {
      std::string error;
      Bytes buffer = GstPayloadBuffer(unit.data, mtu, error);
      if (!error.empty()) buffer = Bytes(error.begin(), error.end());  // shows in the comparison
      if (!buffer.empty()) found.push_back(std::move(buffer));
    }
    return found;
  };
  Judge judge = UnitListJudge("document", std::move(documents), buffers);
  judge.span = FixedSpan((kMetadataDocuments - 1) * kMetadataSeconds);
  return judge;
}

}  // namespace

// A sender report that arrives during the play moves the times from the arrival-based mapping to the
// server's clock, by however much the two differ (tens of milliseconds here; RtcpPlay checks the change).
// So times are compared only within one mapping, and the span only when a single mapping held throughout.
std::string CheckTiming(const Judge& judge, const ReceivedStream& stream) {
  constexpr double kRounding = 0.002;
  if (stream.units.empty()) return "no units";
  auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  bool one_mapping = true;
  for (std::size_t i = 1; i < stream.units.size(); ++i) {
    const ReceivedUnit& unit = stream.units[i];
    const ReceivedUnit& before = stream.units[i - 1];
    if (unit.synchronized != before.synchronized) {
      one_mapping = false;
      continue;
    }
    const double step = seconds(unit.presentation) - seconds(before.presentation);
    if (step < 0) return "unit " + std::to_string(i) + "'s presentation time is " + std::to_string(-step) + " s early";
  }
  const double span = seconds(stream.units.back().presentation) - seconds(stream.units.front().presentation);
  const double expected = judge.span ? judge.span(stream) : 0;
  if (one_mapping && (span < expected - kRounding || span > expected + kRounding)) {
    return "the presentation times span " + std::to_string(span) + " s where the clip spans " +
           std::to_string(expected) + " s";
  }
  if (judge.pictures > 0) {
    std::size_t marked = 0;
    for (const ReceivedUnit& unit : stream.units) marked += (unit.flags & ext::kEndOfAccessUnit) != 0;
    if (marked != judge.pictures) {
      return std::to_string(marked) + " units marked as the end of a picture where " + std::to_string(judge.pictures) +
             " pictures were sent";
    }
  }
  return "";
}

Judge JudgeFor(ClipKind kind, std::size_t mtu) {
  std::string error;
  const std::filesystem::path path = MakeClip(kind, error);
  const Bytes clip = kind == ClipKind::kMetadata ? Bytes() : ReadFile(path);
  switch (kind) {
    case ClipKind::kH264:
    case ClipKind::kH264Long:
    case ClipKind::kH264BFrames:
    case ClipKind::kH264Burst: return NalJudge(clip, kH264Syntax);
    case ClipKind::kH265: return NalJudge(clip, kH265Syntax);
    case ClipKind::kJpeg:
    case ClipKind::kJpegRestart: return JpegJudge(path);
    case ClipKind::kMp4v: return Mp4vJudge(clip);
    case ClipKind::kAac: {
      const std::vector<Bytes> units = AdtsAccessUnits(clip);
      Judge judge = UnitListJudge("access unit", units, UnitBytes);
      constexpr double kSamplesPerAccessUnit = 1024;
      judge.span = FixedSpan((static_cast<double>(units.size()) - 1) * kSamplesPerAccessUnit / kAacSampleRate);
      return judge;
    }
    case ClipKind::kPcmu:
    case ClipKind::kPcma: return SampleJudge(clip, kAudioSampleRate);
    case ClipKind::kL16: return SampleJudge(clip, kAudioSampleRate * 2.0);
    case ClipKind::kG726: return G726Judge(path);
    case ClipKind::kMetadata: return MetadataJudge(mtu);
  }
  return {};
}

}  // namespace corvane::test::e2e
