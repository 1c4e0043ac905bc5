/*
 * Reads clip files into memory and turns them into shared, immutable clips. LoadMediaClips sends
 * each video path through LoadClip, which reads with ReadClipFile and then parses; audio is kept
 * as raw bytes.
 */
#include "camera/media_clips.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace corvane::camera_sim {
namespace {

std::optional<std::string> ReadClipFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string bytes;
  char chunk[65536];
  // The last, short read fails but still delivers bytes, hence the gcount test: 70000 bytes arrive
  // as 65536, then 4464, then none.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    // Checked for each chunk, so an oversized file is given up early instead of being read whole.
    if (bytes.size() > kMaxClipBytes) {
      *error = path + ": larger than " + std::to_string(kMaxClipBytes / (std::size_t{1024} * 1024)) + " MiB";
      return std::nullopt;
    }
  }
  if (file.bad()) {
    *error = path + ": cannot be read";
    return std::nullopt;
  }
  if (bytes.empty()) {
    *error = path + ": empty";
    return std::nullopt;
  }
  return bytes;
}

// Reads the file at `path` (none when it is empty) and makes the clip of it with `parse`.
template <typename Clip, typename Parse>
bool LoadClip(const std::string& path, Parse parse, std::shared_ptr<const Clip>& clip, std::string* error) {
  // No path counts as success and leaves the clip null.
  if (path.empty()) return true;
  const auto bytes = ReadClipFile(path, error);
  if (!bytes) return false;
  std::string reason;
  auto parsed = parse(*bytes, &reason);
  if (!parsed) {
    *error = path + ": " + reason;
    return false;
  }
  clip = std::make_shared<const Clip>(std::move(*parsed));
  return true;
}

}  // namespace

std::optional<MediaClips> LoadMediaClips(const MediaClipPaths& paths, std::string* error) {
  MediaClips clips;
  // Stops at the first failure, so *error describes that file and clips already loaded are
  // dropped.
  if (!LoadClip(paths.video, ParseH264Clip, clips.video, error) ||
      !LoadClip(paths.mpeg4, ParseMpeg4Clip, clips.mpeg4, error) ||
      !LoadClip(paths.mjpeg, ParseJpegClip, clips.jpeg, error)) {
    return std::nullopt;
  }
  if (!paths.audio.empty()) {
    auto bytes = ReadClipFile(paths.audio, error);
    if (!bytes) return std::nullopt;
    clips.audio = std::make_shared<const std::string>(std::move(*bytes));
  }
  return clips;
}

}  // namespace corvane::camera_sim
