// What the host must receive from a clip that GStreamer's server played (support/media_clips.h makes the
// clips), and the judges that compare it with the clip.
//
//   video   one record per picture, in the clip's order, the first a key frame; FFmpeg decodes the records,
//           written one after another, to exactly the pictures it decodes from the clip's own first pictures
//           (as many as arrived). Each record has the frame type of its picture (1 I, 2 P, 3 B), the
//           format word of its codec, time stamps that never go back and span the clip's pictures, and for
//           H.264 and H.265 NAL units that each start with 00 00 00 01, the key frames led by the parameter
//           sets. A picture may be missing only at the end: the H.264 and H.265 handlers hand a picture on
//           when the next one starts (one more once B pictures came), so the last ones never leave.
//   audio   the records hold, one after another, what the host's audio format makes of the clip: mu-law
//           samples (PCMU as sent, L16 and PCMA converted), G.726-32 code words with the first word of each
//           byte in its high half (as the clip has them; the server sends them the other way round), and AAC
//           access units, one a record, each behind its AU-header section (RFC 3640: 16 bits of
//           AU-headers-length, then AU-size in 13 bits and AU-Index 0 in 3).
#ifndef CORVANE_TESTS_END_TO_END_STREAMING_HOST_JUDGES_H_
#define CORVANE_TESTS_END_TO_END_STREAMING_HOST_JUDGES_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "end_to_end/streaming/streaming_system.h"
#include "support/media_clips.h"

namespace corvane::test::streaming {

using e2e::Bytes;
using e2e::ClipKind;

struct VideoFormat {
  const char* name;
  const char* server_case;  // gst_rtsp_server.py's case
  ClipKind clip;
  const char* codec_word;     // how the camera's parameter answer names the codec
  std::uint64_t format_bits;  // of the host's format word
  const char* demuxer;        // FFmpeg's name for the elementary stream
  // Pictures at the end of the clip that the plug-in cannot hand on (see above).
  std::size_t lost_at_end;
};

struct AudioFormat {
  const char* name;
  const char* server_case;
  ClipKind clip;
};

// The formats that the server plays; the first is H.264 with two slices a picture.
inline constexpr VideoFormat kVideoFormats[] = {
    {"H264", "h264", ClipKind::kH264, "h264", 0x40, "h264", 1},
    {"H264BFrames", "h264", ClipKind::kH264BFrames, "h264", 0x40, "h264", 2},
    // H.265 has no format bit of its own.
    {"H265", "h265", ClipKind::kH265, "h265", 0x0, "hevc", 1},
    {"Mpeg4", "mp4v", ClipKind::kMp4v, "mpeg4", 0x20, "m4v", 0},
    {"Jpeg", "jpeg", ClipKind::kJpeg, "mjpeg", 0x8, "mjpeg", 0},
};
inline constexpr const VideoFormat& kH264Format = kVideoFormats[0];
// H.264 whose first picture, a key frame, is about 800 kB.
inline constexpr VideoFormat kH264BurstFormat = {"H264Burst", "h264", ClipKind::kH264Burst, "h264", 0x40, "h264", 1};

inline constexpr AudioFormat kAudioFormats[] = {
    {"Pcmu", "pcmu", ClipKind::kPcmu}, {"Pcma", "pcma", ClipKind::kPcma}, {"L16", "l16", ClipKind::kL16},
    {"G726", "g726", ClipKind::kG726}, {"Aac", "aac", ClipKind::kAac},
};
inline constexpr const AudioFormat& kPcmuFormat = kAudioFormats[0];

void PrintTo(const VideoFormat& format, std::ostream* out);
void PrintTo(const AudioFormat& format, std::ostream* out);

// The clip's pictures as the plug-in must hand them on, in decode order: H.264 and H.265 access units (NAL
// units behind 00 00 00 01), MPEG-4 frames, JPEG images; empty with the reason in error.
std::vector<Bytes> ClipPictures(const VideoFormat& format, std::string& error);

// How many records the host must have for the clip: every picture but those lost at the end.
std::size_t PicturesDue(const VideoFormat& format);

// Empty when the records are the clip's pictures as described above; else the first fault found.
std::string JudgeVideo(const VideoFormat& format, const std::vector<HostFrame>& frames);

// The clip file that the server plays for an audio format: FFmpeg's clip, except L16, whose samples are the
// PCMU clip's, so that each has an exact mu-law code.
std::filesystem::path AudioClipFile(const AudioFormat& format, std::string& error);

// What the host must receive for the clip: the records' bytes one after another as one part, or for AAC
// one part per record, each access unit behind its AU-header section; for PCMA only the size is meant (one
// mu-law code per A-law code). Empty with the reason in error.
std::vector<Bytes> ExpectedAudio(const AudioFormat& format, std::string& error);
std::size_t ExpectedAudioBytes(const AudioFormat& format);

// Empty when the records hold exactly what ExpectedAudio says, from its start (from_start) or from wherever
// the first record falls in it (a stream whose audio before the first video key frame was dropped); for
// PCMA, whose conversion G.711 gives as a table, within a mu-law step or two of what FFmpeg decodes from
// the clip (from the start only). Else the first fault.
std::string JudgeAudio(const AudioFormat& format, const std::vector<HostFrame>& frames, bool from_start);

}  // namespace corvane::test::streaming

#endif  // CORVANE_TESTS_END_TO_END_STREAMING_HOST_JUDGES_H_
