/*
 * Walks the reply's body lines in order, remembering which media section is open, and stores that
 * section's control. A control line before the first media line belongs to no section and is
 * skipped.
 */
#include "legacy/rtsp_reply/describe_reply.h"

#include <string_view>

#include "legacy/text/request_text.h"

namespace corvane::legacy {
namespace {

constexpr std::string_view kControl = "a=control:";

enum class Section { kNone, kVideo, kAudio };

}  // namespace

bool ParseDescribeReply(const ReplyFields& fields, bool audioWanted, std::string& videoControl,
                        std::string& audioControl, std::string& error) {
  videoControl.clear();
  audioControl.clear();
  Section section = Section::kNone;
  // The map also holds the header fields, so counting up to its size reaches every body line.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto found = fields.find(std::to_string(i));
    if (found == fields.end()) continue;
    const std::string_view line = found->second;
    if (section == Section::kNone) {
      if (line.starts_with("m=video")) section = Section::kVideo;
      if (line.starts_with("m=audio")) section = Section::kAudio;
      continue;
    }
    if (!line.starts_with(kControl)) continue;
    const std::string_view control = line.substr(kControl.size());
    if (section == Section::kVideo) videoControl = control;
    // An unwanted audio control is dropped, but its section still closes below, so a video line
    // after it is recognised.
    if (section == Section::kAudio && audioWanted) audioControl = control;
    section = Section::kNone;
  }
  if (videoControl.empty()) {
    error = "Describe response missing video track ID.";
    return false;
  }
  // Lines were split at CR LF only, so a lone CR or LF can remain and would break the SETUP
  // request line.
  if (HoldsControlCharacter(videoControl) || HoldsControlCharacter(audioControl)) {
    error = "Describe response track ID holds a control character.";
    return false;
  }
  return true;
}

}  // namespace corvane::legacy
