// What each payload format must give back: the judge of one stream compares the units that the layer handed
// out with the clip that went into the server.
//
//   H.264, H.265    the clip's coded slices (VCL NAL units), in order, byte for byte; the server may add
//                   parameter sets, SEI or delimiters, which are not compared
//   JPEG            the pictures decoded by FFmpeg, pixel for pixel, against the clip's own decoded pictures
//                   (with and without restart markers)
//   MP4V-ES         the frames, byte for byte (the first with the configuration before it)
//   MPEG4-GENERIC   the AAC access units (the ADTS frames' payloads)
//   PCMU, PCMA, L16 the samples, byte for byte (L16 big-endian)
//   G726-32         the samples that FFmpeg decodes from them, read in RFC 3551's bit order, against those it
//                   decodes from the clip
//   metadata        the documents, each whole in one unit
#ifndef CORVANE_TESTS_END_TO_END_MEDIA_JUDGES_H_
#define CORVANE_TESTS_END_TO_END_MEDIA_JUDGES_H_

#include <functional>
#include <string>

#include "end_to_end/media/player.h"
#include "support/media_clips.h"

namespace corvane::test::e2e {

struct Judge {
  // The stream holds as much as the clip gave (so the play can end).
  std::function<bool(const ReceivedStream&)> enough;
  // Empty when the stream gave back the clip; else the first difference.
  std::function<std::string(const ReceivedStream&)> verdict;
  // The pictures of a video clip, each of which must end in a unit marked as the end of its access unit; 0
  // for audio and metadata.
  std::size_t pictures = 0;
  // Seconds from the first unit's presentation time to the last one's, as the clip's time stamps say.
  std::function<double(const ReceivedStream&)> span;
};

// Empty when the units' presentation times never go back and span what the judge says (within a
// millisecond or two of rounding), and when every picture ended in a marked unit; else what is wrong. Times
// are compared within one mapping: before the first RTCP sender report, or after it.
std::string CheckTiming(const Judge& judge, const ReceivedStream& stream);

// The judge for a clip that FFmpeg made (MakeClip). mtu: the server's packet size (for metadata).
Judge JudgeFor(ClipKind kind, std::size_t mtu);

}  // namespace corvane::test::e2e

#endif  // CORVANE_TESTS_END_TO_END_MEDIA_JUDGES_H_
