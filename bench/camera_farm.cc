#include "bench/camera_farm.h"

#include <charconv>
#include <random>
#include <sstream>

namespace corvane::bench {
namespace {

using namespace std::chrono_literals;

// Each session starts at a random point of this span: the clip's key interval is one second.
constexpr char kStartSpreadMs[] = "1000";
constexpr auto kStartLimit = 30s;
constexpr auto kReplyLimit = 30s;

std::string RandomPassword() {
  std::random_device random;
  std::string password;
  for (int i = 0; i < 16; ++i) password += "0123456789abcdef"[random() % 16];
  return password;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number* number) {
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return !text.empty() && status == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::unique_ptr<CameraFarm> CameraFarm::Start(const std::string& program, const std::string& clip, std::size_t count,
                                              const std::string& log_file, std::string* error) {
  std::string password = RandomPassword();
  auto process = std::make_unique<ChildProcess>(
      std::vector<std::string>{program, "--model", "current", "--user", kUser, "--cameras", std::to_string(count),
                               "--video-clip", clip, "--start-spread", kStartSpreadMs, "--stdin-controls"},
      std::vector<std::string>{"CORVANE_CAMERA_PASSWORD=" + password}, log_file);
  if (!process->started()) {
    *error = "cannot start " + program;
    return nullptr;
  }
  std::unique_ptr<CameraFarm> farm(new CameraFarm(std::move(process), std::move(password)));
  // One line per camera: "HTTP_PORT RTSP_PORT".
  for (std::size_t i = 0; i < count; ++i) {
    std::string line;
    if (!farm->process_->ReadLine(line, kStartLimit)) {
      *error = "the camera farm did not start (see " + log_file + ")";
      return nullptr;
    }
    const std::string_view text(line);
    const std::size_t blank = text.find(' ');
    FarmCamera camera;
    if (blank == std::string_view::npos || !ParseNumber(text.substr(0, blank), &camera.http_port) ||
        !ParseNumber(text.substr(blank + 1), &camera.rtsp_port)) {
      *error = "the camera farm printed \"" + line + "\" for its ports";
      return nullptr;
    }
    farm->cameras_.push_back(camera);
  }
  return farm;
}

std::optional<std::vector<std::vector<std::string>>> CameraFarm::Run(const std::string& command) {
  if (!process_->WriteLine(command)) return std::nullopt;
  std::vector<std::vector<std::string>> replies(cameras_.size());
  for (std::size_t done = 0; done < cameras_.size();) {
    std::string line;
    if (!process_->ReadLine(line, kReplyLimit)) return std::nullopt;
    const std::size_t blank = line.find(' ');
    std::size_t index = 0;
    if (blank == std::string::npos || !ParseNumber(std::string_view(line).substr(0, blank), &index) ||
        index >= cameras_.size()) {
      return std::nullopt;
    }
    std::string text = line.substr(blank + 1);
    // A camera's reply ends with its "ok" or "error: ..." line.
    if (text == "ok" || text.rfind("error: ", 0) == 0) ++done;
    replies[index].push_back(std::move(text));
  }
  return replies;
}

bool CameraFarm::Control(const std::string& command, std::string* error) {
  const auto replies = Run(command);
  if (!replies) {
    *error = "the camera farm did not answer \"" + command + "\"";
    return false;
  }
  for (const std::vector<std::string>& reply : *replies) {
    if (reply.empty() || reply.back() != "ok") {
      *error = "the camera farm answered \"" + command + "\" with: " + (reply.empty() ? "nothing" : reply.back());
      return false;
    }
  }
  return true;
}

std::optional<std::vector<SentPictures>> CameraFarm::Pictures() {
  const auto replies = Run("pictures");
  if (!replies) return std::nullopt;
  std::vector<SentPictures> pictures;
  for (const std::vector<std::string>& reply : *replies) {
    SentPictures counts;
    std::istringstream fields(reply.empty() ? std::string() : reply.front());
    std::string word;
    if (!(fields >> word >> counts.sent >> counts.dropped) || word != "pictures") return std::nullopt;
    pictures.push_back(counts);
  }
  return pictures;
}

}  // namespace corvane::bench
