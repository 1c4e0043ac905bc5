// The frame buffer: bounded writes, and no memory for space that frames have not used.
#include "legacy/framing/frame_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <vector>

#include "legacy/framing/framed_stream_parser.h"
#include "stream_builder.h"

namespace corvane::legacy::test {
namespace {

// Counts the pages in memory by asking the kernel. The size is rounded up to whole pages: 10000
// bytes at 4096 a page need 3 entries. The address must lie on a page boundary, or mincore fails;
// the SIZE_MAX returned then fails either check below.
std::size_t ResidentPages(const std::uint8_t* data, std::size_t size) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> residency((size + page - 1) / page);
  if (mincore(const_cast<std::uint8_t*>(data), size, residency.data()) != 0) return SIZE_MAX;
  std::size_t resident = 0;
  // Only the lowest bit of an entry is defined, so the others are masked off.
  for (unsigned char r : residency) resident += r & 1;
  return resident;
}

TEST(FrameBufferTest, WritesStopAtTheCapacity) {
  FrameBuffer buffer;
  ASSERT_EQ(buffer.capacity(), FrameBuffer::kCapacity);
  // Leaves room for 3 bytes. The single byte takes one, so a block of 3 is one too many and must
  // be refused whole, while the block of 2 fills the buffer exactly.
  const std::vector<std::uint8_t> block(FrameBuffer::kCapacity - 3, 0x5A);
  EXPECT_TRUE(buffer.Append(block));
  EXPECT_TRUE(buffer.Append(std::uint8_t{1}));
  EXPECT_FALSE(buffer.Append(std::vector<std::uint8_t>(3, 2))) << "one byte too many";
  EXPECT_EQ(buffer.size(), FrameBuffer::kCapacity - 2) << "a refused write changes nothing";
  EXPECT_TRUE(buffer.Append(std::vector<std::uint8_t>(2, 3)));
  EXPECT_FALSE(buffer.Append(std::uint8_t{4}));
  buffer.Clear();
  EXPECT_EQ(buffer.size(), 0u);
  EXPECT_TRUE(buffer.Append(std::uint8_t{4}));
}

TEST(FrameBufferTest, OnlyThePagesThatFramesUsedAreResident) {
  FramedStreamParser parser(kCodecJpeg, kAudioCodecPcmu, nullptr);
  ASSERT_NE(parser.frameBytes().data(), nullptr);
  EXPECT_EQ(ResidentPages(parser.frameBytes().data(), FrameBuffer::kCapacity), 0u) << "nothing is touched ahead";

  const FeedResult result =
      Feed(parser, Framing::kJpeg, JpegPart(JpegWithHeader(FrameHeader({.tag = "JPEG"}), 9000)), 0);
  ASSERT_EQ(result.frames.size(), 1u) << result.error;
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages this is 9100 / 4096 = 2, plus 2, so at most 4 pages for a picture of
  // about 9000 bytes. The extra two cover the rounding down and a partly used page.
  EXPECT_LE(ResidentPages(parser.frameBytes().data(), FrameBuffer::kCapacity), 9100 / page + 2);
}

}  // namespace
}  // namespace corvane::legacy::test
