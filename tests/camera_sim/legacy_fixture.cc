/*
 * Makes the clips, starts cameras on them, and gives the tests the means to check what a stream
 * delivers. The clips are made on first use and kept for the process, a failure included, so
 * StartOlderCamera reports that failure instead of starting a camera. A test collects bytes
 * through TestSocket, whose waits all go through Receive and its deadline, and may cut them up
 * with ReadFrameHeader. To judge pictures it writes the stream to a file, has FFmpeg hash each
 * decoded picture, and compares the hashes with those of the clip, which are cached.
 */
#include "camera_sim/legacy_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "camera_sim/rtsp_fixture.h"
#include "support/child_process.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;
using corvane::test::RunCommand;
using SteadyClock = std::chrono::steady_clock;

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corvane-older-clips-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // The exit handler is a plain function without captures, so the path must have static storage.
  // The string is constructed before the handler is registered and is therefore destroyed after it
  // has run. It holds one path: a second call would leave the first folder behind.
  static std::string folder;
  folder = pattern;
  std::atexit([] { std::filesystem::remove_all(folder); });
  return pattern;
}

LegacyClips MakeClips() {
  LegacyClips clips;
  clips.folder = MakeFolder();
  if (clips.folder.empty()) {
    clips.error = "no temporary folder";
    return clips;
  }
  const std::string mpeg4 = clips.folder + "/clip.m4v";
  const std::string mjpeg = clips.folder + "/clip.mjpg";
  // Both commands run before either result is looked at, so the error text can carry the messages
  // of both. The paths are set only when both succeeded.
  const auto made_mpeg4 = RunCommand(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
       "testsrc=size=160x120:rate=" + std::to_string(kMpeg4Rate), "-frames:v", std::to_string(kMpeg4Pictures), "-c:v",
       "mpeg4", "-g", std::to_string(kMpeg4KeyInterval), "-f", "m4v", mpeg4},
      "", 60s);
  const auto made_mjpeg =
      RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25",
                  "-frames:v", std::to_string(kJpegPictures), "-c:v", "mjpeg", "-f", "mjpeg", mjpeg},
                 "", 60s);
  if (!made_mpeg4.ok() || !made_mjpeg.ok()) {
    clips.error = "ffmpeg: " + made_mpeg4.err + made_mjpeg.err;
    return clips;
  }
  clips.mpeg4 = mpeg4;
  clips.mjpeg = mjpeg;
  return clips;
}

}  // namespace

const LegacyClips& OlderClips() {
  // Initialised once, even with several threads calling; a failed attempt is not repeated.
  static const LegacyClips clips = MakeClips();
  return clips;
}

std::unique_ptr<SimulatedCamera> StartOlderCamera(const std::string& model, CameraOptions options) {
  const LegacyClips& older = OlderClips();
  const TestClips& clips = Clips();
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded here and
  // the null pointer leaves the caller to stop.
  EXPECT_TRUE(older.error.empty() && clips.error.empty()) << older.error << clips.error;
  if (!older.error.empty() || !clips.error.empty()) return nullptr;
  options.model = model;
  // The account is added to those the caller passed in, whereas the model and the clip paths
  // replace the caller's.
  options.accounts.push_back({"root", "secret", Role::kAdmin});
  options.video_clip = clips.video;
  options.audio_clip = clips.audio;
  options.mpeg4_clip = older.mpeg4;
  options.mjpeg_clip = older.mjpeg;
  std::string error;
  auto camera = SimulatedCamera::Start(options, &error);
  EXPECT_NE(camera, nullptr) << error;
  return camera;
}

std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  // The cast keeps a byte such as 0xFF from being sign-extended over the bytes already read. Bytes
  // 01 02 give 1 << 8 | 2 = 258. The caller must make sure that `at + count` lies within the
  // bytes; more than four would push the first ones out.
  for (std::size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool FrameHeader::input(int n) const {
  // Inputs 0 to 3 are bits 24 to 27, just below the picture type. From input 4 on, bit 9 must say
  // that the further inputs are present; bit 5 is then input 4, bit 6 input 5.
  if (n < 4) return (flags >> (24 + n) & 1) != 0;
  return (flags & (1u << 9)) != 0 && (flags >> (5 + n - 4) & 1) != 0;
}

namespace {

bool Bit(const std::string& words, std::size_t bit) {
  // Bits count from the top of each byte: bit 49 is in byte 6, shifted down by 6. A bit past the
  // end reads as 0, so a header without extension words shows no event.
  return bit / 8 < words.size() && (static_cast<unsigned char>(words[bit / 8]) >> (7 - bit % 8) & 1) != 0;
}

}  // namespace

// The block is 3 entries of a presence bit and 48 bits, then the video-loss bit; every entry is present.
bool FrameHeader::motion(int window) const {
  // For window 1 the entry starts at bit 49: bit 49 is its presence, bit 50 the trigger.
  const auto entry = static_cast<std::size_t>(window) * 49;
  return Bit(words, entry) && Bit(words, entry + 1);
}

// Bit 147, which is in byte 18; the block thus ends within that byte and the tagged item follows
// at byte 19.
bool FrameHeader::video_loss() const { return Bit(words, std::size_t{3} * 49); }

int FrameHeader::pir_item() const {
  return (flags2 & 0x08) != 0 && words.size() > 19 ? static_cast<unsigned char>(words[19]) : 0;
}

std::optional<FrameHeader> ReadFrameHeader(std::string_view bytes) {
  if (bytes.size() < 20) return std::nullopt;
  FrameHeader header;
  header.length = BigEndian(bytes, 0, 4);
  header.tag = bytes.substr(4, 4);
  header.flags = BigEndian(bytes, 8, 4);
  header.flags2 = static_cast<std::uint8_t>(bytes[12]);
  header.seconds = BigEndian(bytes, 13, 4);
  header.milliseconds = static_cast<std::uint16_t>(BigEndian(bytes, 17, 2));
  // Byte 19 counts four-byte words: 5 means 20 more bytes and a header of 40. The size is checked
  // again because the first check covers only the fixed 20 bytes.
  const std::size_t words = 4 * static_cast<std::size_t>(static_cast<unsigned char>(bytes[19]));
  if (bytes.size() < 20 + words) return std::nullopt;
  header.words = bytes.substr(20, words);
  return header;
}

std::vector<std::string> DecodedPictures(const std::string& path, const std::string& format) {
  const auto decoded =
      RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-f", format, "-i", path, "-f", "framemd5", "-"}, "", 60s);
  // FFmpeg can report a damaged picture and still exit with success, so any error output counts as
  // a failure too.
  EXPECT_TRUE(decoded.ok() && decoded.err.empty()) << path << ": " << decoded.err;
  std::vector<std::string> hashes;
  std::istringstream lines(decoded.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    // The hash is the last field of a framemd5 line, after its last blank; lines starting with #
    // are the format's own header.
    hashes.push_back(line.substr(line.rfind(' ') + 1));
  }
  return hashes;
}

const std::vector<std::string>& DecodedClip(const std::string& path, const std::string& format) {
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::string>> decoded;
  std::lock_guard lock(mutex);
  auto found = decoded.find(path);
  // The key is the path alone, so a file that is rewritten under the same name must go through
  // DecodedPictures instead. The reference stays valid after the lock is released, since map
  // entries do not move and none is erased.
  if (found == decoded.end()) found = decoded.emplace(path, DecodedPictures(path, format)).first;
  return found->second;
}

::testing::AssertionResult DecodeLikeTheClip(const std::vector<std::string>& decoded,
                                             const std::vector<std::string>& clip) {
  // Without this check an empty stream would pass as equal, and an empty clip would make the
  // modulo below divide by zero.
  if (clip.empty() || decoded.empty()) return ::testing::AssertionFailure() << "no picture decoded";
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // With a clip of 20 pictures, decoded picture 23 is compared with clip picture 3.
    if (decoded[i] != clip[i % clip.size()]) {
      return ::testing::AssertionFailure() << "picture " << i << " of " << decoded.size() << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

std::string WriteTestFile(const std::string& name, std::string_view bytes) {
  std::string path = OlderClips().folder + "/" + name;
  // A file of the same name is replaced, so tests that reuse a name must decode it before writing
  // again.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

TestSocket::TestSocket(std::uint16_t port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd_);
    // With -1, Send does nothing and Receive reports a closed connection, so a failed connect
    // shows up in the first wait.
    fd_ = -1;
  }
}

TestSocket::~TestSocket() {
  if (fd_ >= 0) close(fd_);
}

void TestSocket::Send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that
    // would end the test process. One call may take only part of the bytes, hence the loop.
    const ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool TestSocket::Await(std::size_t count, std::chrono::milliseconds limit) {
  // Fixed once, so that bytes trickling in cannot prolong the wait. Bytes already buffered count,
  // and more than `count` may be there afterwards.
  const auto deadline = SteadyClock::now() + limit;
  while (buffer_.size() < count) {
    if (Receive(deadline) != Fill::kData) return false;
  }
  return true;
}

std::size_t TestSocket::AwaitText(std::string_view text, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    // The whole buffer is searched each time, so a text split over two receives is found. Nothing
    // is removed: a second call finds the same place again unless the test takes or clears the
    // bytes first.
    const std::size_t at = buffer_.find(text);
    if (at != std::string::npos) return at + text.size();
    if (Receive(deadline) != Fill::kData) return 0;
  }
}

std::string TestSocket::Take(std::size_t count) {
  std::string taken = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return taken;
}

bool TestSocket::Drain(std::chrono::milliseconds quiet) {
  const auto limit = SteadyClock::now() + 2s;
  // Each round allows a fresh quiet period, and only the two-second limit bounds the total. An
  // ended connection also leaves the loop and counts as drained.
  while (Receive(SteadyClock::now() + quiet) == Fill::kData) {
    buffer_.clear();
    if (SteadyClock::now() > limit) return false;
  }
  buffer_.clear();
  return true;
}

bool TestSocket::SilentFor(std::chrono::milliseconds limit) {
  const std::size_t before = buffer_.size();
  // Only a time-out is silence; a connection that closes or resets gives false. Bytes buffered
  // earlier do not matter.
  return Receive(SteadyClock::now() + limit) == Fill::kTimeout && buffer_.size() == before;
}

SocketEnd TestSocket::WaitForEnd(std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (true) {
    buffer_.clear();
    switch (Receive(deadline)) {
      case Fill::kData: continue;
      case Fill::kTimeout: return SocketEnd::kOpen;
      case Fill::kClosed: return SocketEnd::kClosed;
      case Fill::kReset: return SocketEnd::kReset;
    }
  }
}

TestSocket::Fill TestSocket::Receive(SteadyClock::time_point deadline) {
  if (fd_ < 0) return Fill::kClosed;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  pollfd polled{fd_, POLLIN, 0};
  // A negative time would make poll wait without end, so a deadline already past becomes 0, which
  // still picks up bytes that have arrived. A poll error is reported as a time-out.
  if (poll(&polled, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return Fill::kTimeout;
  char chunk[65536];
  const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
  if (n > 0) {
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return Fill::kData;
  }
  // Zero bytes mean an orderly close. Of the errors only ECONNRESET is told apart, which lets
  // WaitForEnd distinguish a reset from a close.
  return n < 0 && errno == ECONNRESET ? Fill::kReset : Fill::kClosed;
}

}  // namespace corvane::camera_sim::test
