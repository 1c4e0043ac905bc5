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
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    if (bytes.size() > kMaxClipBytes) {
      *error = path + ": larger than " + std::to_string(kMaxClipBytes / (1024 * 1024)) + " MiB";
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

}  // namespace

std::optional<MediaClips> LoadMediaClips(const std::string& video_path, const std::string& audio_path,
                                         std::string* error) {
  MediaClips clips;
  if (!video_path.empty()) {
    const auto bytes = ReadClipFile(video_path, error);
    if (!bytes) return std::nullopt;
    std::string reason;
    auto clip = ParseH264Clip(*bytes, &reason);
    if (!clip) {
      *error = video_path + ": " + reason;
      return std::nullopt;
    }
    clips.video = std::make_shared<const H264Clip>(std::move(*clip));
  }
  if (!audio_path.empty()) {
    auto bytes = ReadClipFile(audio_path, error);
    if (!bytes) return std::nullopt;
    clips.audio = std::make_shared<const std::string>(std::move(*bytes));
  }
  return clips;
}

}  // namespace corvane::camera_sim
