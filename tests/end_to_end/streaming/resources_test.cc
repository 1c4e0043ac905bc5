// What a running stream costs: the plug-in's loop allocates nothing while it hands frames to the host, and
// the part of its video buffer that no frame has used is not resident. The simulated camera streams H.264
// at 320 x 240 (with mu-law audio) while it tells the plug-in that the stream is 1920 x 1080, for which the
// plug-in sizes its video buffer.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <regex>
#include <string>

#include "end_to_end/camera/camera_system.h"
#include "end_to_end/streaming/allocation_counter.h"
#include "end_to_end/streaming/streaming_system.h"
#include "support/media_clips.h"

namespace corvane::test::streaming {
namespace {

// Frames before the count starts: the session is set up, and the camera has sent its whole clip, so every
// buffer has grown to what the stream needs. Then the frames counted, some seconds of video and audio.
constexpr std::size_t kWarmUpFrames = e2e::kLongClipSeconds * e2e::kVideoFrameRate + 5;
constexpr std::size_t kCountedFrames = 60;
constexpr std::chrono::milliseconds kLimit{30000};

class RunningStream : public ::testing::TestWithParam<Transport> {
 protected:
  void Start() {
    std::string error;
    const std::filesystem::path video = e2e::MakeClip(e2e::ClipKind::kH264Long, error);
    const std::filesystem::path audio = e2e::MakeClip(e2e::ClipKind::kPcmu, error);
    ASSERT_FALSE(video.empty() || audio.empty()) << error;
    camera_ = StartStreamingCamera("current", video.string(), audio.string());
    ASSERT_TRUE(camera_);
    plugin_ = std::make_unique<StreamingPlugin>();
    ASSERT_TRUE(plugin_->started()) << plugin_->failure();
  }

  void Configure() {
    ASSERT_TRUE(plugin_->Configure(ConfigDocument(DeviceElement(camera_->http_port(), TransportOptions(GetParam())))));
  }

  void TearDown() override {
    AllocationCounter::Stop();
    if (plugin_) plugin_->Stop();
  }

  WorkDir dir_;
  std::unique_ptr<camera_sim::SimulatedCamera> camera_;
  std::unique_ptr<StreamingPlugin> plugin_;
};

TEST_P(RunningStream, AllocatesNothingForAFrame) {
  if (!AllocationCounter::Available()) GTEST_SKIP() << "a sanitizer owns the allocator in this build";
  ASSERT_NO_FATAL_FAILURE(Start());
  std::atomic<bool> counted{false};
  std::atomic<std::uint64_t> allocations{0};
  std::atomic<std::size_t> audio_before{0};
  plugin_->SetVideoObserver([&](const HostFrame&, std::size_t count) {
    // On the plug-in's thread: the count covers everything its loop does between the two frames.
    if (count == kWarmUpFrames) {
      audio_before = plugin_->FrameCount(kHostRecordAudio, AudioAddress(0));
      AllocationCounter::WatchThisThread();
    } else if (count == kWarmUpFrames + kCountedFrames) {
      allocations = AllocationCounter::Count();
      AllocationCounter::Stop();
      counted = true;
    }
  });
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_TRUE(plugin_->WaitUntil([&] { return counted.load(); }, kLimit)) << plugin_->LogText();

  EXPECT_EQ(allocations.load(), 0u) << "the plug-in's loop allocated " << allocations.load() << " times ("
                                    << allocations.load() / kCountedFrames << " a frame) over " << kCountedFrames
                                    << " video frames over " << TransportName(GetParam());
  EXPECT_GT(plugin_->FrameCount(kHostRecordAudio, AudioAddress(0)), audio_before.load() + kCountedFrames)
      << "audio frames came too";
}

TEST_P(RunningStream, BufferSpaceThatNoFrameUsedIsNotResident) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(Configure());
  ASSERT_TRUE(plugin_->WaitForFrames(kHostRecordVideo, VideoAddress(0), kWarmUpFrames + kCountedFrames, kLimit))
      << plugin_->LogText();

  // The size the video buffer was set to for 1920 x 1080, as the plug-in reports it.
  const std::vector<std::string> sized = plugin_->LogsContaining("Using 1920x1080, Video buffer initial size set to ");
  ASSERT_EQ(sized.size(), 1u) << plugin_->LogText();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(sized.front(), match, std::regex("set to ([0-9]+)")));
  const std::size_t buffer_size = std::stoul(match[1]);

  // Every video record lies at the start of that buffer.
  const std::vector<HostFrame> frames = plugin_->Frames(kHostRecordVideo, VideoAddress(0));
  std::size_t largest = 0;
  for (const HostFrame& frame : frames) {
    EXPECT_EQ(frame.record.data, frames.back().record.data) << "the buffer moved";
    largest = std::max(largest, frame.bytes.size());
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (buffer_size + page - 1) / page;
  const std::size_t used_pages = (largest + page - 1) / page;
  ASSERT_GT(pages, 4 * used_pages) << "the clip's frames must leave most of the buffer unused";

  void* const start = reinterpret_cast<void*>(frames.back().record.data);
  ASSERT_EQ(reinterpret_cast<std::uintptr_t>(start) % page, 0u) << "the buffer starts on a page of its own";
  std::vector<unsigned char> residency(pages);
  ASSERT_EQ(mincore(start, buffer_size, residency.data()), 0) << "the buffer is not mapped: " << std::strerror(errno);
  const auto resident = static_cast<std::size_t>(
      std::count_if(residency.begin(), residency.end(), [](unsigned char p) { return p & 1; }));
  EXPECT_LE(resident, used_pages) << resident << " of the buffer's " << pages << " pages are resident, where its "
                                  << "largest frame of " << largest << " bytes used " << used_pages;
}

INSTANTIATE_TEST_SUITE_P(Transports, RunningStream, ::testing::Values(Transport::kTcp, Transport::kUdp),
                         [](const auto& info) { return std::string(TransportSuffix(info.param)); });

}  // namespace
}  // namespace corvane::test::streaming
