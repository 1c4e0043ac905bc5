// The clips and cameras of the RTSP tests. The clips are made with FFmpeg once per test process, in a
// temporary folder that is removed when the process ends:
// - video: kClipPictures pictures of 160x120 at kClipRate a second, a key picture every kKeyInterval, with
//   two B pictures after each P picture; the first is large enough to need FU-A fragments.
// - audio: one second of G.711 mu-law at 8 kHz.
#ifndef CORVANE_TESTS_CAMERA_SIM_RTSP_FIXTURE_H_
#define CORVANE_TESTS_CAMERA_SIM_RTSP_FIXTURE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "camera/simulated_camera.h"
#include "camera_sim/rtsp_client.h"

namespace corvane::camera_sim::test {

inline constexpr int kClipPictures = 20;
inline constexpr int kClipRate = 50;
inline constexpr int kKeyInterval = 10;
inline constexpr std::uint32_t kTicksPerPicture = 90000 / kClipRate;
inline constexpr std::size_t kAudioClipBytes = 8000;

struct TestClips {
  std::string video;  // paths; empty when FFmpeg could not make them
  std::string audio;
  std::string error;
};

const TestClips& Clips();

// A camera of the model with both clips, root with the password "secret" (the model's other users keep
// empty passwords); a test failure (and null) when it does not start.
std::unique_ptr<SimulatedCamera> StartStreamingCamera(const std::string& model = "current", CameraOptions options = {});

// The header lines every request of these tests carries: root's Basic authorization.
std::vector<std::string> RootAuthorization();

// Sets up the tracks of `path` over interleaved TCP (video on channels 0-1, audio on 2-3 when `audio`) and
// plays; the session ID, empty (with test failures) when a step fails.
std::string SetUpAndPlay(RtspClient& client, const std::string& path, bool audio);

}  // namespace corvane::camera_sim::test

#endif  // CORVANE_TESTS_CAMERA_SIM_RTSP_FIXTURE_H_
