/*
 * Checks how MediaBuffer sizes, grows, keeps and releases its storage. A request within the
 * capacity returns the storage already there; a larger one replaces it with storage sized from the
 * initial size, the growth rule and the maximum. The caller learns through the granted count how
 * much it may use, which can be less than it asked for. Two cases look at the system side: a
 * growth that the address-space limit refuses, and memory that stays unbacked until it is written.
 */
#include "rtsp/media/media_buffer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<MediaBuffer> VideoBuffer() {
  // The type of the last argument selects the growth rule: a float is a factor on the request, an
  // unsigned value a number of bytes added to it.
  return std::make_unique<MediaBuffer>("   Video Buffer", 0x40000u, 0x400000u, 1.05f);
}

std::unique_ptr<MediaBuffer> UserdataBuffer() {
  return std::make_unique<MediaBuffer>("Userdata Buffer", 256u, 0x10000u, 256u);
}

TEST(MediaBufferTest, FreshBufferIsEmptyAndFirstSmallRequestTakesInitialSize) {
  auto buffer = VideoBuffer();
  EXPECT_EQ(buffer->GetCapacity(), 0u);
  EXPECT_EQ(buffer->GetData(), nullptr);

  uint32_t granted = 0;
  uint8_t* data = buffer->GetBuffer(1000, &granted);
  ASSERT_NE(data, nullptr);
  // The grant is what was asked for, not the 256 KiB now behind it.
  EXPECT_EQ(granted, 1000u);
  EXPECT_EQ(buffer->GetCapacity(), 0x40000u);
  EXPECT_EQ(buffer->GetData(), data);
  std::memset(data, 0xAB, buffer->GetCapacity());  // The whole capacity is writable.
}

TEST(MediaBufferTest, GrowthFollowsTheLimits) {
  struct Case {
    const char* name;
    bool increment;
    uint32_t initial, maximum;
    float factor;
    uint32_t step;
    uint32_t requested;
    uint32_t capacity, granted;
  };
  // The target is the request times the factor or plus the step, capped at the maximum: 300 + 256
  // gives 556, while 0x3F0000 * 1.05 passes 0x400000 and is cut to it. The grant is the smaller of
  // request and capacity. In the last row 16777217 is 2^24 + 1, which a float cannot hold, so the
  // target becomes 16777216 and the grant follows it.
  const Case cases[] = {
      {"zero request on empty buffer", false, 0x40000, 0x400000, 1.05f, 0, 0, 0, 0},
      {"up to initial gives initial", false, 0x40000, 0x400000, 1.05f, 0, 0x40000, 0x40000, 0x40000},
      {"above initial grows by factor", false, 0x40000, 0x400000, 1.05f, 0, 0x50000,
       static_cast<uint32_t>(0x50000 * 1.05f), 0x50000},
      {"above maximum gives maximum", false, 0x40000, 0x400000, 1.05f, 0, 0x500000, 0x400000, 0x400000},
      {"target above maximum is capped", false, 0x40000, 0x400000, 1.05f, 0, 0x3F0000, 0x400000, 0x3F0000},
      {"increment is added", true, 256, 0x10000, 0, 256, 300, 556, 300},
      {"increment capped at maximum", true, 256, 0x10000, 0, 256, 0xFFFF, 0x10000, 0xFFFF},
      // Grants never exceed the storage, even where the growth target falls short of the request.
      {"factor below one", false, 16, 0x10000, 0.5f, 0, 1000, 500, 500},
      {"float rounds target down", true, 16, 0x2000000, 0, 0, 16777217, 16777216, 16777216},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto buffer = c.increment ? std::make_unique<MediaBuffer>("b", c.initial, c.maximum, c.step)
                              : std::make_unique<MediaBuffer>("b", c.initial, c.maximum, c.factor);
    // A nonzero start value shows that the grant is written even for a request of zero.
    uint32_t granted = 12345;
    uint8_t* data = buffer->GetBuffer(c.requested, &granted);
    EXPECT_EQ(buffer->GetCapacity(), c.capacity);
    EXPECT_EQ(granted, c.granted);
    EXPECT_EQ(data, buffer->GetData());
    EXPECT_LE(granted, buffer->GetCapacity());
    if (c.capacity > 0) {
      ASSERT_NE(data, nullptr);
      // Touches the last granted byte to show that the storage reaches that far; the check for
      // zero keeps the index from wrapping.
      data[granted == 0 ? 0 : granted - 1] = 1;
    }
  }
}

TEST(MediaBufferTest, OnlyARequestAboveCapacityReplacesTheStorage) {
  auto buffer = UserdataBuffer();
  uint32_t granted = 0;
  uint8_t* data = buffer->GetBuffer(10, &granted);
  ASSERT_EQ(buffer->GetCapacity(), 256u);
  std::memset(data, 0x5A, 256);

  EXPECT_EQ(buffer->GetBuffer(0, &granted), data);
  EXPECT_EQ(granted, 0u);
  EXPECT_EQ(buffer->GetBuffer(256, &granted), data);
  EXPECT_EQ(granted, 256u);
  EXPECT_EQ(buffer->GetCapacity(), 256u);
  EXPECT_EQ(data[255], 0x5A);

  // One byte past the capacity is enough to grow: 257 + 256 = 513. The earlier pointer must not be
  // used from here on.
  uint8_t* grown = buffer->GetBuffer(257, &granted);
  EXPECT_EQ(buffer->GetCapacity(), 513u);
  EXPECT_EQ(granted, 257u);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 0);  // The old bytes are not carried over.
}

TEST(MediaBufferTest, ReleaseEmptiesAndTheNextRequestGrowsAgain) {
  auto buffer = VideoBuffer();
  ASSERT_NE(buffer->Reserve(0x500000), nullptr);
  EXPECT_EQ(buffer->GetCapacity(), 0x400000u);
  buffer->Release();
  EXPECT_EQ(buffer->GetCapacity(), 0u);
  EXPECT_EQ(buffer->GetData(), nullptr);
  buffer->Release();  // A second release is harmless.

  uint32_t granted = 0;
  ASSERT_NE(buffer->GetBuffer(100, &granted), nullptr);
  // Growth starts over from the initial size; the 4 MiB held before the release is not remembered.
  EXPECT_EQ(buffer->GetCapacity(), 0x40000u);
  EXPECT_EQ(granted, 100u);
}

// The death test's child process takes the limit, so the other tests keep theirs. Exit code 2
// means no first storage, 3 that the limit could not be set, 1 that the failed growth changed
// something. A refused growth returns the old pointer and grants the old 64 KiB.
TEST(MediaBufferDeathTest, FailedGrowthKeepsTheOldStorage) {
  // Run apart, under an address-space limit that lets the 64 KiB storage be mapped but not 1 GiB more.
  EXPECT_EXIT(
      {
        MediaBuffer buffer("b", 0x10000u, 0x40000000u, 1.0f);
        uint32_t granted = 0;
        uint8_t* data = buffer.GetBuffer(100, &granted);
        if (data == nullptr) std::_Exit(2);
        data[0] = 0x42;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 512u << 20;
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
        const bool kept = buffer.GetBuffer(0x40000000u, &granted) == data && granted == 0x10000u &&
                          buffer.GetCapacity() == 0x10000u && data[0] == 0x42;
        std::_Exit(kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// mincore fills one byte per page, with bit 0 set for a resident page; a partial last page counts
// as a page. It fails on an address that is not page-aligned, and SIZE_MAX then breaks the
// callers' comparisons instead of passing as zero.
size_t ResidentPages(const uint8_t* data, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> residency((size + page - 1) / page);
  if (mincore(const_cast<uint8_t*>(data), size, residency.data()) != 0) return SIZE_MAX;
  size_t resident = 0;
  for (unsigned char r : residency) resident += r & 1;
  return resident;
}

TEST(MediaBufferTest, SpaceNoFrameHasUsedIsNotResident) {
  auto buffer = VideoBuffer();
  uint32_t granted = 0;
  uint8_t* data = buffer->GetBuffer(0x400000, &granted);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(granted, 0x400000u);
  EXPECT_EQ(ResidentPages(data, granted), 0u);

  std::memset(data, 1, std::size_t{3} * 4096);
  const size_t resident = ResidentPages(data, granted);
  // One page is the least, as a system page may be larger than 4096 bytes and hold the whole
  // write. The upper bound, a quarter of 1024 pages, leaves room for the system to back more than
  // was touched.
  EXPECT_GE(resident, 1u);
  EXPECT_LE(resident, 0x400000u / 4096 / 4);
}

}  // namespace
