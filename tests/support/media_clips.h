// The clips that the end-to-end tests play: made with FFmpeg when the tests run, served by GStreamer, and
// taken apart here into the units that the media layer must hand out, so that what comes out can be compared
// with what went in.
#ifndef CORVANE_TESTS_SUPPORT_MEDIA_CLIPS_H_
#define CORVANE_TESTS_SUPPORT_MEDIA_CLIPS_H_

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace corvane::test::e2e {

using Bytes = std::vector<std::uint8_t>;

// Video clips have pictures of this size, this many a second; audio clips this many samples (AAC: 16000).
inline constexpr std::size_t kVideoWidth = 320;
inline constexpr std::size_t kVideoHeight = 240;
inline constexpr int kVideoFrameRate = 15;
inline constexpr int kAudioSampleRate = 8000;
inline constexpr int kAacSampleRate = 16000;
// The server gives each metadata document this much time.
inline constexpr double kMetadataSeconds = 0.2;

// Long enough for the server's first RTCP sender report, which comes a second or two into the stream.
inline constexpr int kLongClipSeconds = 5;

enum class ClipKind {
  kH264,
  kH264Long,     // kLongClipSeconds of it
  kH264BFrames,  // with B pictures, each referring only to the pictures around it (no pyramid)
  kH264Burst,    // a key frame of about 800 kB (noise), then small pictures
  kH265,
  kJpeg,
  kJpegRestart,  // with restart markers (libjpeg's cjpeg encodes FFmpeg's pictures)
  kMp4v,
  kAac,
  kPcmu,
  kPcma,
  kL16,
  kG726,
  kMetadata,
};

// The metadata clip's documents are files named by this pattern in the clip folder.
inline constexpr const char* kMetadataPattern = "doc%d.xml";
inline constexpr int kMetadataDocuments = 3;

// A folder of clips for one test process, removed when the process ends.
const std::filesystem::path& ClipFolder();

// The clip's file (for metadata: the first document), made on first use; empty with the reason in error
// when FFmpeg could not make it.
std::filesystem::path MakeClip(ClipKind kind, std::string& error);

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The NAL units of an Annex B byte stream, without start codes or trailing zero bytes.
std::vector<Bytes> AnnexBNalUnits(std::span<const std::uint8_t> stream);
// Whether a NAL unit carries a coded slice: H.264 types 1-5, H.265 types 0-31.
bool IsH264Vcl(std::span<const std::uint8_t> nal);
bool IsH265Vcl(std::span<const std::uint8_t> nal);

// The access units of an ADTS stream, without their ADTS headers.
std::vector<Bytes> AdtsAccessUnits(std::span<const std::uint8_t> stream);
// The frames of an MPEG-4 Visual elementary stream: each VOP with the headers before it (a GOV header, and
// for the first the configuration: visual object sequence, visual object and video object layer).
std::vector<Bytes> Mp4vFrames(std::span<const std::uint8_t> stream);
// The configuration at the start of an MPEG-4 Visual stream: everything before its first GOV or VOP.
Bytes Mp4vConfiguration(std::span<const std::uint8_t> stream);
// The pictures of a Motion JPEG stream, from SOI to EOI.
std::vector<Bytes> JpegPictures(std::span<const std::uint8_t> stream);

// The buffer inside a unit paid with GStreamer's own payload format (application/X-GST): the fragments'
// headers and the caps announcement taken out. Empty for a unit that carries an event instead of a buffer.
// mtu: the payloader's packet size, which every fragment but the last fills.
Bytes GstPayloadBuffer(std::span<const std::uint8_t> unit, std::size_t mtu, std::string& error);

// FFmpeg as the judge: decodes a file to raw frames or samples ("-f rawvideo -pix_fmt yuv420p" or
// "-f s16le"); empty with the reason in error when it cannot.
Bytes DecodeWithFfmpeg(const std::vector<std::string>& input_arguments, const std::vector<std::string>& output_format,
                       std::string& error);

}  // namespace corvane::test::e2e

#endif  // CORVANE_TESTS_SUPPORT_MEDIA_CLIPS_H_
