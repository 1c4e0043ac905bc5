// The 4 MiB buffer in which a legacy stream assembles each frame, seen from the host's process with the real
// library loaded: the video records point into it, and of its pages only those that frames have used are
// resident, for a stream of small frames and for one whose key frame is about 800 kB.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end/legacy/legacy_system.h"

namespace corvane::test::legacy_e2e {
namespace {

constexpr std::uintptr_t kFrameBufferBytes = std::uintptr_t{4} * 1024 * 1024;
constexpr std::size_t kFrames = 20;

std::uintptr_t PageBytes() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

// The process's mapping [start, end) that holds the address; {0, 0} when none does.
std::pair<std::uintptr_t, std::uintptr_t> MappingOf(std::uintptr_t address) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // Each line starts "<start>-<end> ", in hexadecimal.
    const char* const last = line.data() + line.size();
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    const auto [dash, start_error] = std::from_chars(line.data(), last, start, 16);
    if (start_error != std::errc() || dash == last || *dash != '-') continue;
    if (std::from_chars(dash + 1, last, end, 16).ec == std::errc() && start <= address && address < end)
      return {start, end};
  }
  return {0, 0};
}

// Which pages of [start, start + bytes) are resident.
std::vector<bool> Residency(std::uintptr_t start, std::uintptr_t bytes) {
  std::vector<unsigned char> pages(bytes / PageBytes());
  if (mincore(reinterpret_cast<void*>(start), bytes, pages.data()) != 0) return {};
  std::vector<bool> resident;
  resident.reserve(pages.size());
  for (const unsigned char page : pages) resident.push_back((page & 1) != 0);
  return resident;
}

struct Case {
  const char* name;
  const char* model;
  const VideoCodec* codec;
  Clip h264_clip;                   // what the camera streams as H.264
  std::uintptr_t largest_at_least;  // the largest frame of the clip is at least this long
};

const Case kCases[] = {
    {"SmallFramesOverTheVcmTunnel", "legacy_dotted", &kMpeg4, Clip::kH264, 1000},
    {"ALargeKeyFrameOverRtsp", "legacy_channel", &kH264Burst, Clip::kH264Burst, 500'000},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OlderFrameBuffer : public LegacyCameraTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OlderFrameBuffer, IsResidentOnlyAsFarAsFramesHaveUsedIt) {
  const Case& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start({.model = c.model, .h264_clip = c.h264_clip}, VideoAddress()));
  ASSERT_TRUE(WaitForFrames(*plugin_, kHostRecordVideo, VideoAddress(), kFrames, kPatience)) << Context();
  // While the stream still holds its buffer.
  const std::vector<HostFrame> frames = Frames(*plugin_, kHostRecordVideo, VideoAddress());
  ASSERT_EQ(JudgeVideo(*c.codec, frames), "") << Context();

  // Every frame lies in one buffer, which starts on the page of the first: a frame's payload follows its
  // frame header, which is shorter than a page.
  const std::uintptr_t page = PageBytes();
  const std::uintptr_t buffer = static_cast<std::uintptr_t>(frames.front().record.data) & ~(page - 1);
  std::uintptr_t used = 0;
  std::uintptr_t largest = 0;
  for (const HostFrame& frame : frames) {
    const auto data = static_cast<std::uintptr_t>(frame.record.data);
    ASSERT_GE(data, buffer);
    ASSERT_LE(data - buffer + frame.record.length, kFrameBufferBytes) << "a frame outside the buffer";
    used = std::max<std::uintptr_t>(used, data - buffer + frame.record.length);
    largest = std::max<std::uintptr_t>(largest, frame.record.length);
  }
  EXPECT_GE(largest, c.largest_at_least);
  const auto [start, end] = MappingOf(buffer);
  ASSERT_TRUE(start <= buffer && buffer + kFrameBufferBytes <= end)
      << "the buffer is not one mapping of 4 MiB: " << std::hex << start << "-" << end << " holds " << buffer;

  const std::vector<bool> resident = Residency(buffer, kFrameBufferBytes);
  ASSERT_EQ(resident.size(), kFrameBufferBytes / page);
  const std::size_t used_pages = (used + page - 1) / page;
  const auto resident_pages = static_cast<std::size_t>(std::count(resident.begin(), resident.end(), true));
  std::size_t resident_beyond = 0;
  for (std::size_t i = used_pages; i < resident.size(); ++i) resident_beyond += resident[i] ? 1 : 0;
  EXPECT_EQ(resident_beyond, 0u) << resident_pages << " pages resident, of which " << resident_beyond << " beyond the "
                                 << used_pages << " that frames have used";
  EXPECT_GE(resident_pages, largest / page) << "the frames' own pages are not resident";
}

INSTANTIATE_TEST_SUITE_P(Streams, OlderFrameBuffer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace corvane::test::legacy_e2e
