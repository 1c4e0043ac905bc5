/*
 * Makes test media by running external encoders into a temporary folder, and cuts or decodes media
 * into byte buffers that tests can compare. MakeClip is the way in for making: it returns a
 * remembered path if there is one, and otherwise uses the recipe table or one of the special
 * makers for metadata, restart markers and the burst. The splitting functions keep no state and
 * return copies, so their results outlive the stream passed in. Commands that fail give an empty
 * result and put the tool's own message in the error string.
 */
#include "support/media_clips.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#include "support/child_process.h"

namespace corvane::test::e2e {
namespace {

// One second of each: short enough to play in about a second, long enough for several key frames (every
// fifth picture), pictures of two slices and packets fragmented at the MTU.
std::vector<std::string> VideoSource(int seconds) {
  return {"-f", "lavfi",
          "-i", "testsrc=size=320x240:rate=" + std::to_string(kVideoFrameRate),
          "-t", std::to_string(seconds)};
}
const std::vector<std::string> kVideoSource = VideoSource(1);
std::vector<std::string> AudioSource(int rate) {
  return {"-f", "lavfi", "-i", "sine=frequency=440:beep_factor=4:sample_rate=" + std::to_string(rate), "-t", "1"};
}

// MakeClip joins input, encode and the output path in that order. FFmpeg applies options to the
// next file named, so the encode options must stand between the input and the output path.
struct ClipRecipe {
  ClipKind kind;
  const char* file;
  std::vector<std::string> input;
  std::vector<std::string> encode;
};

const std::vector<ClipRecipe>& Recipes() {
  // With -g 5 key frames are at most five pictures apart, so a one-second clip of 15 pictures has
  // at least three. Where -bf is 0, pictures are coded in the order they are shown.
  static const std::vector<ClipRecipe> recipes = {
      {ClipKind::kH264,
       "clip.h264",
       kVideoSource,
       {"-c:v", "libx264", "-bf", "0", "-g", "5", "-x264-params", "slices=2", "-pix_fmt", "yuv420p", "-f", "h264"}},
      {ClipKind::kH264Long,
       "clip-long.h264",
       VideoSource(kLongClipSeconds),
       {"-c:v", "libx264", "-bf", "0", "-g", "5", "-pix_fmt", "yuv420p", "-f", "h264"}},
      {ClipKind::kH264BFrames,
       "clip-b.h264",
       kVideoSource,
       {"-c:v", "libx264", "-bf", "2", "-g", "10", "-x264-params", "b-pyramid=none", "-pix_fmt", "yuv420p", "-f",
        "h264"}},
      {ClipKind::kH265,
       "clip.h265",
       kVideoSource,
       {"-c:v", "libx265", "-x265-params", "bframes=0:keyint=5:min-keyint=5:log-level=error", "-pix_fmt", "yuv420p",
        "-f", "hevc"}},
      // RFC 2435 carries no Huffman tables: the receiver rebuilds the standard ones, so the clip must use them.
      {ClipKind::kJpeg,
       "clip.mjpeg",
       kVideoSource,
       {"-c:v", "mjpeg", "-huffman", "default", "-pix_fmt", "yuvj420p", "-q:v", "5", "-f", "mjpeg"}},
      {ClipKind::kMp4v, "clip.m4v", kVideoSource, {"-c:v", "mpeg4", "-bf", "0", "-g", "5", "-f", "m4v"}},
      {ClipKind::kAac, "clip.aac", AudioSource(kAacSampleRate), {"-c:a", "aac", "-b:a", "32k", "-f", "adts"}},
      {ClipKind::kPcmu, "clip.ulaw", AudioSource(kAudioSampleRate), {"-f", "mulaw"}},
      {ClipKind::kPcma, "clip.alaw", AudioSource(kAudioSampleRate), {"-f", "alaw"}},
      {ClipKind::kL16, "clip.s16be", AudioSource(kAudioSampleRate), {"-f", "s16be"}},
      // FFmpeg's "g726" is the AAL2 bit order; the server turns it into RFC 3551's.
      {ClipKind::kG726, "clip.g726", AudioSource(kAudioSampleRate), {"-c:a", "g726", "-b:a", "32k", "-f", "g726"}},
  };
  return recipes;
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-e2e-XXXXXX").string();
    // On failure path_ stays empty instead of throwing, and MakeClip turns that into an error
    // before making anything.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps a file that cannot be removed from throwing out of the
    // destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Documents like those a camera's analytics send: small ones, and one that spans several packets.
std::filesystem::path MakeMetadataDocuments() {
  for (int index = 0; index < kMetadataDocuments; ++index) {
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><tt:MetadataStream><tt:Event>";
    // Document 1 is the large one: 300 items of 37 bytes each, with values 1000 to 1299, come to
    // 11100 bytes. Documents 0 and 2 have five items, and the index in the thousands keeps values
    // distinct between documents.
    const int items = index == 1 ? 300 : 5;
    for (int item = 0; item < items; ++item) {
      document += "<tt:Item Name=\"object\" Value=\"" + std::to_string(index * 1000 + item) + "\"/>";
    }
    document += "</tt:Event></tt:MetadataStream>";
    char name[32];
    std::snprintf(name, sizeof name, kMetadataPattern, index);
    WriteFile(ClipFolder() / name, Bytes(document.begin(), document.end()));
  }
  char first[32];
  std::snprintf(first, sizeof first, kMetadataPattern, 0);
  return ClipFolder() / first;
}

// FFmpeg's JPEG encoder writes no restart markers; libjpeg's writes them every two rows of blocks here.
std::filesystem::path MakeJpegWithRestartMarkers(std::string& error) {
  // FFmpeg writes the test pattern as numbered PPM pictures, then cjpeg encodes them one by one to
  // its standard output.
  const std::filesystem::path pictures = ClipFolder() / "pictures";
  std::filesystem::create_directories(pictures);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), kVideoSource.begin(), kVideoSource.end());
  argv.insert(argv.end(), {"-f", "image2", (pictures / "%03d.ppm").string()});
  if (const CommandResult made = RunCommand(argv); !made.ok()) {
    error = "ffmpeg could not make the pictures: " + made.err;
    return {};
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(pictures)) files.push_back(entry.path());
  // A directory is listed in no particular order. The zero-padded names make path order equal
  // picture order: 002 sorts before 010.
  std::sort(files.begin(), files.end());
  Bytes stream;
  // Motion JPEG here is just whole JPEG files end to end, so the captured outputs are simply
  // appended.
  for (const std::filesystem::path& file : files) {
    const CommandResult encoded =
        RunCommand({"cjpeg", "-quality", "80", "-sample", "2x2", "-restart", "2", file.string()});
    if (!encoded.ok()) {
      error = "cjpeg could not encode " + file.filename().string() + ": " + encoded.err;
      return {};
    }
    stream.insert(stream.end(), encoded.out.begin(), encoded.out.end());
  }
  std::filesystem::path clip = ClipFolder() / "clip-restart.mjpeg";
  WriteFile(clip, stream);
  return clip;
}

// One picture of noise, which no encoder can shrink, then the rest of a second of the usual test pattern:
// a camera's key frame after a scene change arrives as one burst of packets.
std::filesystem::path MakeKeyFrameBurst(std::string& error) {
  const std::string size = "1280x720";
  const std::filesystem::path noise = ClipFolder() / "burst-key.h264";
  const std::filesystem::path rest = ClipFolder() / "burst-rest.h264";
  // A fixed quantiser leaves no bit rate target that could squeeze the noise picture down. Both
  // commands share these options, so the two streams have the same codec settings.
  const std::vector<std::string> encode = {"-c:v", "libx264",  "-bf",     "0",  "-qp",
                                           "20",   "-pix_fmt", "yuv420p", "-f", "h264"};
  std::vector<std::string> key = {
      "ffmpeg",
      "-hide_banner",
      "-loglevel",
      "error",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "nullsrc=s=" + size + ":r=" + std::to_string(kVideoFrameRate) + ",geq=lum='random(1)*255':cb=128:cr=128",
      "-frames:v",
      "1"};
  key.insert(key.end(), encode.begin(), encode.end());
  key.push_back(noise.string());
  // At 15 pictures a second this makes 14, which with the noise picture fills one second.
  std::vector<std::string> pattern = {"ffmpeg",
                                      "-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-y",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc2=size=" + size + ":rate=" + std::to_string(kVideoFrameRate),
                                      "-frames:v",
                                      std::to_string(kVideoFrameRate - 1)};
  pattern.insert(pattern.end(), encode.begin(), encode.end());
  pattern.push_back(rest.string());
  for (const auto& argv : {key, pattern}) {
    if (const CommandResult made = RunCommand(argv); !made.ok()) {
      error = "ffmpeg could not make the burst clip: " + made.err;
      return {};
    }
  }
  // Raw H.264 byte streams can be joined by concatenation: each run writes its own parameter sets
  // and starts with a key frame, so a decoder can go on across the seam.
  Bytes stream = ReadFile(noise);
  const Bytes tail = ReadFile(rest);
  stream.insert(stream.end(), tail.begin(), tail.end());
  std::filesystem::path clip = ClipFolder() / "clip-burst.h264";
  WriteFile(clip, stream);
  return clip;
}

// Returns the index of the next 00 00 01, or the stream's size when there is none, which callers
// use as the end. For the 4-byte form 00 00 00 01 at index 0 it returns 1. Writing the bound as i
// + 3 avoids the unsigned wrap that size() - 3 would have on a short stream.
std::size_t StartCodeAt(std::span<const std::uint8_t> stream, std::size_t from) {
  for (std::size_t i = from; i + 3 <= stream.size(); ++i) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) return i;
  }
  return stream.size();
}

}  // namespace

const std::filesystem::path& ClipFolder() {
  static const TemporaryFolder folder;
  return folder.path();
}

std::filesystem::path MakeClip(ClipKind kind, std::string& error) {
  // Only successes are remembered, so a kind that failed is tried again on the next call and
  // reports its error anew. The map has no lock, so calls must not overlap.
  static std::map<ClipKind, std::filesystem::path> made;
  if (auto it = made.find(kind); it != made.end()) return it->second;
  if (ClipFolder().empty()) {
    error = "cannot make a temporary folder";
    return {};
  }
  if (kind == ClipKind::kMetadata) return made[kind] = MakeMetadataDocuments();
  // These two kinds take several commands each and therefore have no row in the recipe table.
  if (kind == ClipKind::kJpegRestart || kind == ClipKind::kH264Burst) {
    std::filesystem::path clip =
        kind == ClipKind::kJpegRestart ? MakeJpegWithRestartMarkers(error) : MakeKeyFrameBurst(error);
    if (!clip.empty()) made[kind] = clip;
    return clip;
  }
  for (const ClipRecipe& recipe : Recipes()) {
    if (recipe.kind != kind) continue;
    const std::filesystem::path path = ClipFolder() / recipe.file;
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), recipe.input.begin(), recipe.input.end());
    argv.insert(argv.end(), recipe.encode.begin(), recipe.encode.end());
    argv.push_back(path.string());
    const CommandResult result = RunCommand(argv);
    // A successful exit is not enough; the file must also exist before its path is remembered.
    if (!result.ok() || !std::filesystem::exists(path)) {
      error = "ffmpeg could not make " + path.filename().string() + ": " + result.err;
      return {};
    }
    return made[kind] = path;
  }
  error = "no recipe for the clip";
  return {};
}

// A file that cannot be opened reads as empty, because the stream iterator is then at its end from
// the start.
Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each unit runs from behind one start code to the next, less the zeros before that one. In 00 00
// 00 01 67 42 00 00 00 01 68 the codes are found at 1 and 7; the first unit spans 4 to 7, loses
// the zero at 6 and becomes 67 42, and the second is 68. Trimming loses no data, since a NAL unit
// may not end in a zero byte. Units left with no bytes are skipped.
std::vector<Bytes> AnnexBNalUnits(std::span<const std::uint8_t> stream) {
  std::vector<Bytes> units;
  std::size_t start = StartCodeAt(stream, 0);
  while (start < stream.size()) {
    const std::size_t begin = start + 3;
    const std::size_t next = StartCodeAt(stream, begin);
    std::size_t end = next;
    while (end > begin && stream[end - 1] == 0) --end;  // a 4-byte start code's zero, or trailing zeros
    if (end > begin) units.emplace_back(stream.begin() + begin, stream.begin() + end);
    start = next;
  }
  return units;
}

// The type is the low five bits of the first byte: 0x65 gives 5, a slice, and 0x67 gives 7, a
// parameter set. An empty unit counts as type 0, so it is no slice.
bool IsH264Vcl(std::span<const std::uint8_t> nal) {
  const int type = nal.empty() ? 0 : nal[0] & 0x1f;
  return type >= 1 && type <= 5;
}

// H.265 keeps the type in the six bits below the top one: 0x26 gives 19, a slice, and 0x40 gives
// 32, a parameter set.
bool IsH265Vcl(std::span<const std::uint8_t> nal) { return !nal.empty() && ((nal[0] >> 1) & 0x3f) < 32; }

//  ADTS header (ISO/IEC 14496-3 1.A.2.2), 7 bytes, 9 with a CRC:
//   syncword 12 | id 1 | layer 2 | protection_absent 1 | profile 2 | sampling 4 | private 1 | channels 3 |
//   original 1 | home 1 | copyright id 1 | copyright start 1 | frame_length 13 | fullness 11 | blocks 2
std::vector<Bytes> AdtsAccessUnits(std::span<const std::uint8_t> stream) {
  std::vector<Bytes> units;
  std::size_t at = 0;
  // Seven bytes must remain before the fixed header fields can be read. Cutting stops at the first
  // place without a syncword, and the units found so far are returned.
  while (at + 7 <= stream.size() && stream[at] == 0xff && (stream[at + 1] & 0xf0) == 0xf0) {
    const std::size_t header = (stream[at + 1] & 0x01) ? 7 : 9;
    // The 13 bits lie across three bytes and count the header too. Low bits 00 in byte 3, then
    // 0x2e and 0x60, give 46 * 8 + 3 = 371, so a 7-byte header leaves an access unit of 364 bytes.
    const std::size_t length = (std::size_t{stream[at + 3]} & 0x03) << 11 | std::size_t{stream[at + 4]} << 3 |
                               std::size_t{stream[at + 5]} >> 5;
    // A length below the header size, 0 included, would make the range below run backwards or keep
    // the loop in place; one past the end means a cut-off last frame, which is dropped.
    if (length < header || at + length > stream.size()) break;
    units.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at + header),
                       stream.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return units;
}

// Start codes of MPEG-4 Visual (ISO/IEC 14496-2 6.2.1): a frame is a VOP and the headers before it.
constexpr std::uint8_t kGovStartCode = 0xb3;
constexpr std::uint8_t kVopStartCode = 0xb6;

std::vector<Bytes> Mp4vFrames(std::span<const std::uint8_t> stream) {
  std::vector<std::size_t> starts;  // where each frame begins: the first start code after the last VOP's
  // True at first, so that the first start code opens a frame. For the codes b0 b5 b6 b3 b6 b6,
  // frames begin at b0, at b3 and at the last b6: headers go with the VOP that follows them.
  bool after_vop = true;
  for (std::size_t at = StartCodeAt(stream, 0); at + 3 < stream.size(); at = StartCodeAt(stream, at + 3)) {
    // The first frame starts at 0 rather than at its start code, so the frames put together give
    // back the whole stream.
    if (after_vop) starts.push_back(starts.empty() ? 0 : at);
    after_vop = stream[at + 3] == kVopStartCode;
  }
  std::vector<Bytes> frames;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : stream.size();
    frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                        stream.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return frames;
}

Bytes Mp4vConfiguration(std::span<const std::uint8_t> stream) {
  // Needing at + 3 below the size keeps the code byte readable. The result is empty when neither
  // start code is found, and also when the stream opens with one of them.
  for (std::size_t at = StartCodeAt(stream, 0); at + 3 < stream.size(); at = StartCodeAt(stream, at + 3)) {
    if (stream[at + 3] == kGovStartCode || stream[at + 3] == kVopStartCode) {
      return Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  return {};
}

std::vector<Bytes> JpegPictures(std::span<const std::uint8_t> stream) {
  std::vector<Bytes> pictures;
  // The stream's size stands for no open picture, so an EOI without an SOI fails the begin < i
  // test and is ignored. An SOI before the last picture has ended starts over from there.
  std::size_t begin = stream.size();
  for (std::size_t i = 0; i + 1 < stream.size(); ++i) {
    // Plain marker matching works inside the compressed data because JPEG follows a data byte of
    // ff with 00, and restart markers are ff d0 to ff d7, which match neither test.
    if (stream[i] != 0xff) continue;
    if (stream[i + 1] == 0xd8) begin = i;
    if (stream[i + 1] == 0xd9 && begin < i) {
      pictures.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(begin),
                            stream.begin() + static_cast<std::ptrdiff_t>(i + 2));
      begin = stream.size();
    }
  }
  return pictures;
}

//  Each fragment of a GStreamer-payloaded buffer starts with
//   C 1 | CV 3 | D 1 | 0 3 | ETYPE 8 | MBZ 16 | fragment offset 32
//  C: caps (a length as 7-bit groups, high group first, then the caps text) precede the buffer's bytes;
//  ETYPE: not 0 when the fragments carry an event instead of a buffer.
Bytes GstPayloadBuffer(std::span<const std::uint8_t> unit, std::size_t mtu, std::string& error) {
  constexpr std::size_t kRtpHeader = 12;
  constexpr std::size_t kGstHeader = 8;
  // The unit holds packet payloads joined together without their RTP headers, so with an mtu of
  // 1400 a new fragment starts every 1388 bytes. The mtu must be over 20 for a fragment to carry
  // any data.
  const std::size_t fragment = mtu - kRtpHeader;
  if (unit.size() < kGstHeader) {
    error = "a unit shorter than its header";
    return {};
  }
  const bool has_caps = (unit[0] & 0x80) != 0;
  // The error string is left untouched here, which is how a caller tells an event from a failure.
  if (unit[1] != 0) return {};  // an event
  Bytes data;
  for (std::size_t at = 0; at < unit.size(); at += fragment) {
    const std::size_t end = std::min(unit.size(), at + fragment);
    if (end - at < kGstHeader) {
      error = "a fragment shorter than its header";
      return {};
    }
    const std::uint32_t offset = std::uint32_t{unit[at + 4]} << 24 | std::uint32_t{unit[at + 5]} << 16 |
                                 std::uint32_t{unit[at + 6]} << 8 | unit[at + 7];
    // The offset counts buffer bytes without the fragment headers. With an mtu of 1400 the second
    // fragment lies at 1388 in the unit but must say 1380, and the third 2760. A lost or reordered
    // fragment, or a wrong mtu, shows up as a mismatch.
    if (offset != data.size()) {
      error = "fragment offset " + std::to_string(offset) + " where " + std::to_string(data.size()) + " was due";
      return {};
    }
    data.insert(data.end(), unit.begin() + static_cast<std::ptrdiff_t>(at + kGstHeader),
                unit.begin() + static_cast<std::ptrdiff_t>(end));
  }
  if (!has_caps) return data;
  std::size_t length = 0;
  std::size_t at = 0;
  // Caps are parsed only after reassembly, since their length or text may cross a fragment
  // boundary. The bytes 81 10 give 1 * 128 + 16 = 144. The loop condition tests the top bit of the
  // byte just used and steps past it, so at ends on the first byte of the caps text.
  do {
    if (at >= data.size()) {
      error = "the caps length runs past the unit";
      return {};
    }
    length = length << 7 | (data[at] & 0x7f);
  } while (data[at++] & 0x80);
  if (at + length > data.size()) {
    error = "the caps run past the unit";
    return {};
  }
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(at + length), data.end());
}

// The closing "-" sends the decoded data to standard output, where RunCommand collects it, so
// output_format has to name a format that FFmpeg cannot infer from a file name. The input
// arguments must bring their own -i.
Bytes DecodeWithFfmpeg(const std::vector<std::string>& input_arguments, const std::vector<std::string>& output_format,
                       std::string& error) {
  // With -nostdin FFmpeg does not read the test's standard input for interactive commands.
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin"};
  argv.insert(argv.end(), input_arguments.begin(), input_arguments.end());
  argv.insert(argv.end(), output_format.begin(), output_format.end());
  argv.push_back("-");
  const CommandResult result = RunCommand(argv);
  if (!result.ok()) {
    error = "ffmpeg could not decode: " + result.err;
    return {};
  }
  return Bytes(result.out.begin(), result.out.end());
}

}  // namespace corvane::test::e2e
