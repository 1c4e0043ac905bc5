// A running stream allocates nothing for a frame. GStreamer encodes live video and audio in seven payload
// formats for as long as the play lasts; after a warm-up, the player's thread (its select loop, the
// scheduler, the transport, the reorder buffers, the depacketisers and the framed sources) makes no
// allocation through kCountedFrames video frames, over each carrier. Receiver and sender reports cross
// the window too: it is longer than the report interval.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "end_to_end/media/player.h"
#include "gtest/gtest.h"
#include "platform/media/session/framed_source.h"
#include "platform/media/session/rtp_source.h"
#include "support/allocation_counter.h"
#include "support/gst_rtsp_server.h"
#include "support/media_clips.h"

namespace corvane::test::e2e {
namespace {

constexpr int kFrameRate = 25;
// The picture scrolls by a twentieth of its width each frame, and a key frame starts every cycle: the video
// streams repeat themselves every cycle, and the audio ones (one tone, 40 ms a packet) every packet. So the
// warm-up meets every unit size that the window will, and an allocation inside the window is one that a
// frame costs, not one that a stream's first large unit does.
constexpr int kPictureWidth = 640;
constexpr int kPictureCycle = 20;  // frames; the encoders' key-int-max below
constexpr std::size_t kWarmUpFrames = std::size_t{3} * kPictureCycle;
constexpr std::size_t kCountedFrames = 200;
static_assert(kCountedFrames * 1'000'000 / kFrameRate > transport::TransportRTCPInstance::kReportIntervalUs);

// One stream of each payload format: a payloader fed from the tee of the picture or of the tone.
struct LiveStream {
  const char* codec;   // as the layer names it
  const char* source;  // "picture" or "tone"
  const char* launch;  // encoder to payloader
};

const LiveStream kStreams[] = {
    {"H264", "picture",
     "x264enc tune=zerolatency speed-preset=ultrafast threads=1 pass=quant quantizer=28 key-int-max=20"
     " ! rtph264pay pt=96 mtu=1400 config-interval=-1 aggregate-mode=zero-latency"},
    {"H265", "picture",
     "x265enc tune=zerolatency speed-preset=ultrafast qp=28 key-int-max=20"
     " ! rtph265pay pt=97 mtu=1400 config-interval=-1 aggregate-mode=zero-latency"},
    {"JPEG", "picture", "jpegenc quality=50 ! rtpjpegpay mtu=1400"},
    // Marked frames of GStreamer's own payload format, which the layer reads as metadata (MPEG-4 Visual is
    // framed the same way, but a live MPEG-4 encoder stalls this server).
    {"X-GST", "picture", "jpegenc quality=30 ! rtpgstpay pt=98 mtu=1400"},
    {"MPEG4-GENERIC", "tone", "voaacenc ! rtpmp4gpay pt=99 mtu=1400"},
    {"PCMU", "tone", "audioresample ! audio/x-raw,rate=8000 ! mulawenc ! rtppcmupay max-ptime=40000000"},
    {"L16", "tone",
     "audioresample ! audioconvert ! audio/x-raw,format=S16BE,rate=8000 ! rtpL16pay pt=100 max-ptime=40000000"},
};

std::string LivePipeline() {
  std::string launch = "( videotestsrc is-live=true horizontal-speed=" + std::to_string(kPictureWidth / kPictureCycle) +
                       " ! video/x-raw,width=" + std::to_string(kPictureWidth) +
                       ",height=480,framerate=" + std::to_string(kFrameRate) +
                       "/1 ! tee name=picture"
                       " audiotestsrc is-live=true samplesperbuffer=640 ! audio/x-raw,rate=16000,channels=1"
                       " ! tee name=tone";
  for (std::size_t i = 0; i < std::size(kStreams); ++i) {
    launch +=
        std::string(" ") + kStreams[i].source + ". ! queue ! " + kStreams[i].launch + " name=pay" + std::to_string(i);
  }
  return launch + " )";
}

class SteadyStateAllocation : public ::testing::TestWithParam<Carrier> {
 protected:
  void SetUp() override {
    if (const std::string why = GstRtspServer::Unavailable(); !why.empty()) GTEST_FAIL() << why;
  }
};

// What one play saw: the frames of the first stream, the units of every stream within the window, and the
// allocations counted there.
struct Window {
  std::size_t frames = 0;
  std::vector<std::size_t> units_counted = std::vector<std::size_t>(std::size(kStreams));
  std::optional<AllocationCounter> counter;
  std::size_t allocations = 0;
  bool done = false;

  // Counting starts after the warm-up's last frame and stops at the end of the counted ones. Nothing in
  // here allocates while the counter runs.
  void OnUnit(std::size_t stream, std::uint32_t flags) {
    if (done) return;
    if (counter && stream < units_counted.size()) ++units_counted[stream];
    if (stream != 0 || (flags & ext::kEndOfAccessUnit) == 0) return;
    ++frames;
    if (frames == kWarmUpFrames) counter.emplace();
    if (frames == kWarmUpFrames + kCountedFrames) {
      counter->Stop();
      allocations = counter->count();
      done = true;
    }
  }
};

TEST_P(SteadyStateAllocation, AFrameCostsNoAllocation) {
  GstRtspServer::Options options;
  options.mounts = {"/live=launch:" + LivePipeline()};
  if (GetParam() == Carrier::kHttpsTunnel) {
    std::string error;
    ASSERT_TRUE(MakeSelfSignedCertificate(ClipFolder() / "live.crt", ClipFolder() / "live.key", error)) << error;
    options.tls_certificate = ClipFolder() / "live.crt";
    options.tls_key = ClipFolder() / "live.key";
  }
  GstRtspServer server(options);
  ASSERT_TRUE(server.ok()) << server.Log();

  Window window;
  PlayRequest request;
  request.port = server.port();
  request.path = "/live";
  request.carrier = GetParam();
  request.limit = std::chrono::seconds(30);
  request.keep_units = false;
  request.on_unit = [&window](std::size_t stream, unsigned, std::uint32_t flags) { window.OnUnit(stream, flags); };
  request.enough = [&window](const PlayOutcome&) { return window.done; };
  const PlayOutcome outcome = Play(request);
  const std::string context = outcome.Describe() + "server:\n" + server.Log().substr(0, 4000);

  ASSERT_TRUE(outcome.enough) << window.frames << " frames\n" << context;
  ASSERT_EQ(outcome.streams.size(), std::size(kStreams)) << context;
  for (std::size_t i = 0; i < std::size(kStreams); ++i) {
    EXPECT_EQ(outcome.streams[i].codec, kStreams[i].codec);
    EXPECT_GT(window.units_counted[i], 0u) << kStreams[i].codec << " gave no unit within the window";
    EXPECT_TRUE(outcome.streams[i].synchronized) << kStreams[i].codec << ": no sender report was read";
  }
  EXPECT_EQ(window.allocations, 0u) << window.allocations << " allocations in " << kCountedFrames << " frames over "
                                    << CarrierName(GetParam());
  EXPECT_TRUE(outcome.errors.empty()) << context;
}

INSTANTIATE_TEST_SUITE_P(Carriers, SteadyStateAllocation,
                         ::testing::Values(Carrier::kTcp, Carrier::kUdp, Carrier::kHttpTunnel, Carrier::kHttpsTunnel),
                         [](const auto& info) {
                           std::string name = CarrierName(info.param);
                           std::erase(name, ' ');
                           return name;
                         });

}  // namespace
}  // namespace corvane::test::e2e
