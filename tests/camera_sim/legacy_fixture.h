// What the tests of the older firmware's streams share: their clips, a camera that streams them, a blocking
// loopback socket, the tests' own reading of the camera's frame header, and FFmpeg as the judge of what a
// stream's pictures decode to. Nothing here comes from the camera's code.
//
// Clips, made with FFmpeg once per test process in a temporary folder removed when the process ends:
// - MPEG-4 part 2: kMpeg4Pictures pictures of 160x120 at kMpeg4Rate a second, an I-VOP every kMpeg4KeyInterval;
// - Motion JPEG: kJpegPictures pictures of 160x120;
// - H.264 and G.711 are those of the RTSP tests (rtsp_fixture.h).
#ifndef CORVANE_TESTS_CAMERA_SIM_LEGACY_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_SIM_LEGACY_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/simulated_camera.h"

namespace corvane::camera_sim::test {

inline constexpr int kMpeg4Pictures = 20;
inline constexpr int kMpeg4Rate = 50;
inline constexpr int kMpeg4KeyInterval = 10;
inline constexpr int kJpegPictures = 6;

struct LegacyClips {
  std::string mpeg4;  // paths; empty when FFmpeg could not make them
  std::string mjpeg;
  std::string folder;  // for the tests' own files
  std::string error;
};

const LegacyClips& OlderClips();

// A camera of the model with every clip (H.264, MPEG-4, Motion JPEG, G.711), root with the password
// "secret"; a test failure (and null) when it does not start.
std::unique_ptr<SimulatedCamera> StartOlderCamera(const std::string& model, CameraOptions options = {});

// The camera's frame header as the tests read it.
struct FrameHeader {
  std::uint32_t length = 0;
  std::string tag;
  std::uint32_t flags = 0;
  std::uint8_t flags2 = 0;
  std::uint32_t seconds = 0;
  std::uint16_t milliseconds = 0;
  std::string words;  // the 4N bytes of extension words

  int type() const { return static_cast<int>(flags >> 28); }
  bool input(int n) const;
  // From the bit block: for the three windows, present and triggered; the video-loss bit.
  bool motion(int window) const;
  bool video_loss() const;
  // The tagged item after the bit block: 0xE0 or 0xE1 for the PIR sensor; 0 when none.
  int pir_item() const;
  std::size_t size() const { return 20 + words.size(); }
};

// The header at the start of the bytes; none when they do not hold it whole.
std::optional<FrameHeader> ReadFrameHeader(std::string_view bytes);

// One frame of a framed stream: its header and its payload (for a JPEG part, the whole JPEG).
struct OlderFrame {
  FrameHeader header;
  std::string payload;
};

// The MD5 of each picture that FFmpeg decodes from the file, read in the format given.
std::vector<std::string> DecodedPictures(const std::string& path, const std::string& format);
// The same for a clip, cached.
const std::vector<std::string>& DecodedClip(const std::string& path, const std::string& format);
// Whether the decoded pictures are the clip's from its start, in a loop; a failure names the first that is not.
::testing::AssertionResult DecodeLikeTheClip(const std::vector<std::string>& decoded,
                                             const std::vector<std::string>& clip);

// Writes the bytes to a new file in the clips' folder and gives its path.
std::string WriteTestFile(const std::string& name, std::string_view bytes);

enum class SocketEnd { kOpen, kClosed, kReset };

// A blocking loopback connection with a buffer of what it received; every wait is bounded.
class TestSocket {
 public:
  explicit TestSocket(std::uint16_t port);
  ~TestSocket();
  TestSocket(const TestSocket&) = delete;
  TestSocket& operator=(const TestSocket&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(std::string_view bytes);
  // Receives until the buffer holds `count` bytes; false when the time ran out or the connection ended.
  bool Await(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Receives until the buffer holds `text`; its end in the buffer, or 0.
  std::size_t AwaitText(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(5));
  std::string& buffer() { return buffer_; }
  std::string Take(std::size_t count);
  // Drops what comes until nothing has come for `quiet`; false when it kept coming for two seconds.
  bool Drain(std::chrono::milliseconds quiet);
  // Whether nothing arrives within `limit`, the connection staying open.
  bool SilentFor(std::chrono::milliseconds limit);
  // Reads and drops until the connection ends or `limit` passes.
  SocketEnd WaitForEnd(std::chrono::milliseconds limit);

 private:
  enum class Fill { kData, kTimeout, kClosed, kReset };
  Fill Receive(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

std::uint32_t BigEndian(std::string_view bytes, std::size_t at, std::size_t count);

}  // namespace corvane::camera_sim::test

#endif  // CORVANE_TESTS_CAMERA_SIM_LEGACY_FIXTURE_H_
