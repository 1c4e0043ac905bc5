// The garbage fault: every stream connection gets random bytes between two of its messages or frames, and
// the camera goes on serving it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "camera_sim/camera_client.h"
#include "camera_sim/legacy_fixture.h"
#include "camera_sim/rtsp_fixture.h"

namespace corvane::camera_sim::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kGarbage = 97;
constexpr char kOptions[] = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";

// An RTSP connection that has had one answer, and so stands between two messages.
TEST(Garbage, ReachesAnRtspConnectionBetweenTwoAnswersAndItIsServedOn) {
  auto camera = StartStreamingCamera();
  ASSERT_NE(camera, nullptr);
  TestSocket rtsp(camera->rtsp_port());
  rtsp.Send(kOptions);
  const std::size_t answered = rtsp.AwaitText("\r\n\r\n");
  ASSERT_NE(answered, 0u);
  rtsp.Take(answered);

  camera->SendGarbage(kGarbage);
  ASSERT_TRUE(rtsp.Await(kGarbage));
  EXPECT_TRUE(rtsp.SilentFor(100ms)) << "the garbage and nothing else";
  const std::string first = rtsp.Take(kGarbage);
  camera->SendGarbage(kGarbage);
  ASSERT_TRUE(rtsp.Await(kGarbage));
  EXPECT_NE(rtsp.Take(kGarbage), first) << "random bytes each time";

  rtsp.Send(kOptions);
  ASSERT_NE(rtsp.AwaitText("\r\n\r\n"), 0u);
  EXPECT_EQ(rtsp.buffer().rfind("RTSP/1.0 200 OK\r\n", 0), 0u) << rtsp.buffer();
}

// A Motion JPEG stream of the older firmware, held still so that nothing but the garbage goes out.
TEST(Garbage, ReachesAnOlderStreamBetweenTwoPicturesAndThePicturesGoOn) {
  auto camera = StartOlderCamera("legacy_channel");
  ASSERT_NE(camera, nullptr);
  TestSocket stream(camera->http_port());
  stream.Send("GET /video2.mjpg HTTP/1.0\r\nAuthorization: Basic " + Base64("root:secret") + "\r\n\r\n");
  ASSERT_NE(stream.AwaitText("\xff\xd9"), 0u) << "a first picture";
  camera->StallHttpStreams(true);
  ASSERT_TRUE(stream.Drain(100ms));
  stream.buffer().clear();

  camera->SendGarbage(kGarbage);
  ASSERT_TRUE(stream.Await(kGarbage));
  EXPECT_TRUE(stream.SilentFor(100ms)) << "the garbage and nothing else";
  stream.buffer().clear();

  camera->StallHttpStreams(false);
  EXPECT_NE(stream.AwaitText("\xff\xd8"), 0u) << "pictures resume";
}

}  // namespace
}  // namespace corvane::camera_sim::test
