#include "platform/media/session/framed_source.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/env/task_scheduler.h"

namespace {

// A unit of the bytes, which must outlast its delivery (DeliverUnit copies them).
FramedSource::Unit MakeUnit(std::string_view bytes, long seconds = 0, ext::FrameFlags flags = ext::kNoFrameFlags) {
  FramedSource::Unit unit;
  unit.data = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  unit.presentation_time = {seconds, 0};
  unit.flags = flags;
  return unit;
}

// A reader as the session driver is one: a buffer, and the deliveries that its callbacks saw.
struct Reader {
  struct Delivery {
    std::string bytes;
    unsigned truncated;
    long seconds;
    ext::FrameFlags flags;
  };

  explicit Reader(FramedSource& source) : source(&source) {}

  void Request(unsigned size) {
    buffer.assign(size, '\0');
    source->getNextFrame(reinterpret_cast<std::uint8_t*>(buffer.data()), size, &AfterGetting, this, &OnClose, this);
  }

  static void AfterGetting(void* data, unsigned size, unsigned truncated, timeval presentation_time,
                           unsigned duration_us, timeval second_time, ext::FrameFlags flags) {
    auto& reader = *static_cast<Reader*>(data);
    EXPECT_EQ(callback_depth, 0) << "a callback runs inside another";
    EXPECT_EQ(duration_us, 0u);
    EXPECT_EQ(second_time.tv_sec, 0);
    reader.deliveries.push_back({reader.buffer.substr(0, size), truncated, presentation_time.tv_sec, flags});
    reader.events.push_back("unit");
    Run(reader.on_delivery);  // may destroy the reader
  }
  static void OnClose(void* data) {
    auto& reader = *static_cast<Reader*>(data);
    reader.events.push_back("close");
    Run(reader.on_close);
  }
  static void Run(std::function<void()> callback) {  // NOLINT(performance-unnecessary-value-param): may free its owner
    ++callback_depth;
    if (callback) callback();
    --callback_depth;
  }
  static inline int callback_depth = 0;

  FramedSource* source;
  std::string buffer;
  std::vector<Delivery> deliveries;
  std::vector<std::string> events;
  std::function<void()> on_delivery;
  std::function<void()> on_close;
};

class FramedSourceTest : public ::testing::Test {
 protected:
  void Perform() { scheduler_->perform(nullptr, nullptr, nullptr); }

  std::unique_ptr<FdSetTaskScheduler> scheduler_{FdSetTaskScheduler::createNew()};
  std::unique_ptr<FramedSource> source_ = std::make_unique<FramedSource>(*scheduler_);
  Reader reader_{*source_};
};

TEST_F(FramedSourceTest, DeliversOnlyFromTheScheduler) {
  reader_.Request(16);
  source_->DeliverUnit(MakeUnit("abc", 7, ext::kEndOfAccessUnit));
  EXPECT_TRUE(reader_.deliveries.empty());
  EXPECT_TRUE(source_->isCurrentlyAwaitingData());
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 1u);
  EXPECT_EQ(reader_.deliveries[0].bytes, "abc");
  EXPECT_EQ(reader_.deliveries[0].truncated, 0u);
  EXPECT_EQ(reader_.deliveries[0].seconds, 7);
  EXPECT_EQ(reader_.deliveries[0].flags, ext::kEndOfAccessUnit);
  EXPECT_FALSE(source_->isCurrentlyAwaitingData());

  // A unit already waiting is not handed over inside getNextFrame either.
  source_->DeliverUnit(MakeUnit("def"));
  Perform();
  reader_.Request(16);
  EXPECT_EQ(reader_.deliveries.size(), 1u);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 2u);
  EXPECT_EQ(reader_.deliveries[1].bytes, "def");
}

TEST_F(FramedSourceTest, ACallbackThatAsksForMoreGetsTheBurstInOnePerformNeverNested) {
  for (const char* bytes : {"1", "2", "3", "4", "5"}) source_->DeliverUnit(MakeUnit(bytes));
  reader_.on_delivery = [this] { reader_.Request(16); };
  reader_.Request(16);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 5u);
  EXPECT_EQ(reader_.deliveries[4].bytes, "5");
  EXPECT_TRUE(source_->isCurrentlyAwaitingData());

  source_->DeliverUnit(MakeUnit("6"));
  EXPECT_EQ(reader_.deliveries.size(), 5u);
  Perform();
  EXPECT_EQ(reader_.deliveries.size(), 6u);
}

// Units queued, then one request per buffer size, each served by one perform.
struct CutCase {
  const char* name;
  std::vector<std::string> units;
  std::vector<unsigned> buffer_sizes;
  std::vector<std::pair<std::string, unsigned>> expected;  // bytes delivered, truncated bytes
};

const CutCase kCutCases[] = {
    {"fits", {"abc"}, {8}, {{"abc", 0}}},
    {"exact fit", {"abcd"}, {4}, {{"abcd", 0}}},
    {"cut, then whole to a buffer that holds it",
     {"abcdefgh", "xy"},
     {4, 8, 8},
     {{"abcd", 4}, {"abcdefgh", 0}, {"xy", 0}}},
    {"cut, then too small again: the next unit", {"abcdefgh", "xy"}, {4, 4}, {{"abcd", 4}, {"xy", 0}}},
    {"the next unit is cut in its turn", {"abcdefgh", "uvwxyz"}, {4, 4, 8}, {{"abcd", 4}, {"uvwx", 2}, {"uvwxyz", 0}}},
    {"a buffer of no bytes", {"ab"}, {0, 2}, {{"", 2}, {"ab", 0}}},
    {"the last unit cut and dropped: nothing left", {"abcdefgh"}, {4, 4}, {{"abcd", 4}}},
};

TEST_F(FramedSourceTest, AUnitTooLargeIsCutThenOfferedWholeOnce) {
  for (const CutCase& c : kCutCases) {
    SCOPED_TRACE(c.name);
    FramedSource source(*scheduler_);
    Reader reader(source);
    for (const std::string& unit : c.units) source.DeliverUnit(MakeUnit(unit));
    for (unsigned size : c.buffer_sizes) {
      reader.Request(size);
      Perform();
    }
    std::vector<std::pair<std::string, unsigned>> got;
    for (const auto& delivery : reader.deliveries) got.emplace_back(delivery.bytes, delivery.truncated);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(FramedSourceTest, TheQueueDropsItsOldestUnitsBeyondItsBound) {
  source_->DeliverUnit(MakeUnit("a unit too large"));
  reader_.Request(4);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 1u);
  EXPECT_EQ(reader_.deliveries[0].truncated, 12u);

  // The cut unit goes first; the unit after it is fresh, so a small buffer gets it cut, not skipped.
  const std::size_t extra = 3;
  for (std::size_t i = 0; i < FramedSource::kMaxWaitingUnits + extra; ++i) {
    source_->DeliverUnit(MakeUnit("unit " + std::to_string(i)));
  }
  reader_.Request(4);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 2u);
  EXPECT_EQ(reader_.deliveries[1].bytes, "unit");
  EXPECT_GT(reader_.deliveries[1].truncated, 0u);

  reader_.on_delivery = [this] { reader_.Request(32); };
  reader_.Request(32);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 2 + FramedSource::kMaxWaitingUnits);
  EXPECT_EQ(reader_.deliveries[2].bytes, "unit " + std::to_string(extra)) << "the cut one, whole";
  EXPECT_EQ(reader_.deliveries.back().bytes, "unit " + std::to_string(FramedSource::kMaxWaitingUnits + extra - 1));
}

TEST_F(FramedSourceTest, StopGettingFramesCancelsTheRequest) {
  reader_.Request(16);
  source_->DeliverUnit(MakeUnit("abc"));
  source_->stopGettingFrames();
  EXPECT_FALSE(source_->isCurrentlyAwaitingData());
  Perform();
  EXPECT_TRUE(reader_.deliveries.empty());
  reader_.Request(16);
  Perform();
  ASSERT_EQ(reader_.deliveries.size(), 1u);
  EXPECT_EQ(reader_.deliveries[0].bytes, "abc");
}

TEST_F(FramedSourceTest, ClosureIsReportedOnceAfterTheWaitingUnits) {
  source_->DeliverUnit(MakeUnit("a"));
  source_->DeliverUnit(MakeUnit("b"));
  source_->HandleClosure();
  source_->DeliverUnit(MakeUnit("after the end"));
  source_->HandleClosure();
  Perform();
  EXPECT_TRUE(reader_.events.empty()) << "nobody asked yet";

  reader_.on_delivery = [this] { reader_.Request(16); };
  reader_.Request(16);
  Perform();
  Perform();
  EXPECT_EQ(reader_.events, (std::vector<std::string>{"unit", "unit", "close"}));
  EXPECT_FALSE(source_->isCurrentlyAwaitingData());
}

struct Extension {
  std::vector<std::uint8_t> seen;
  std::uint16_t word = 0;
  std::vector<std::string>* events = nullptr;

  static unsigned Func(void* data, std::uint8_t* bytes, unsigned length, std::uint16_t word) {
    auto& extension = *static_cast<Extension*>(data);
    extension.seen.assign(bytes, bytes + length);
    extension.word = word;
    extension.events->push_back("extension");
    bytes[0] = 0xEE;  // the source hands over a copy it may write into
    return length;
  }
};

TEST_F(FramedSourceTest, TheExtensionCallbackSeesAUnitsExtensionOnceBeforeItIsDelivered) {
  Extension extension;
  extension.events = &reader_.events;
  source_->setExtensionDataFunc(&Extension::Func, &extension);

  const std::vector<std::uint8_t> bytes = {0xAB, 0xAC, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44};
  FramedSource::Unit unit = MakeUnit("a long unit");
  unit.extension = bytes;
  unit.extension_word = 0xABAC;
  source_->DeliverUnit(unit);
  source_->DeliverUnit(MakeUnit("plain"));  // no extension: no call

  reader_.Request(4);
  Perform();
  EXPECT_EQ(extension.seen, bytes);
  EXPECT_EQ(extension.word, 0xABAC);
  reader_.on_delivery = [this] { reader_.Request(32); };
  reader_.Request(32);
  Perform();
  EXPECT_EQ(reader_.events, (std::vector<std::string>{"extension", "unit", "unit", "unit"}));
  ASSERT_EQ(reader_.deliveries.size(), 3u);
  EXPECT_EQ(reader_.deliveries[1].bytes, "a long unit");

  // The copy that the callback changed was its own.
  source_->DeliverUnit(unit);
  Perform();
  EXPECT_EQ(extension.seen[0], 0xAB);
}

// The owner of a source destroyed from inside the source's own callbacks.
struct Owner {
  explicit Owner(FdSetTaskScheduler& scheduler) : source(scheduler), reader(source) {}
  FramedSource source;
  Reader reader;
};

TEST_F(FramedSourceTest, ACallbackMayDestroyTheSourcesOwner) {
  auto* owner = new Owner(*scheduler_);
  int destroyed = 0;
  owner->reader.on_delivery = [&] {
    ++destroyed;
    delete owner;
  };
  owner->source.DeliverUnit(MakeUnit("one"));
  owner->source.DeliverUnit(MakeUnit("two"));
  owner->reader.Request(16);
  Perform();
  Perform();
  EXPECT_EQ(destroyed, 1);

  owner = new Owner(*scheduler_);
  owner->reader.on_close = [&] {
    ++destroyed;
    delete owner;
  };
  owner->source.HandleClosure();
  owner->reader.Request(16);
  Perform();
  EXPECT_EQ(destroyed, 2);

  owner = new Owner(*scheduler_);
  struct Destroyer {
    static unsigned Func(void* data, std::uint8_t*, unsigned length, std::uint16_t) {
      delete *static_cast<Owner**>(data);
      *static_cast<Owner**>(data) = nullptr;
      return length;
    }
  };
  owner->source.setExtensionDataFunc(&Destroyer::Func, &owner);
  const std::uint8_t bytes[] = {0, 0, 0, 0};
  FramedSource::Unit unit = MakeUnit("x");
  unit.extension = bytes;
  owner->source.DeliverUnit(unit);
  owner->reader.Request(16);
  Perform();
  EXPECT_EQ(owner, nullptr);
}

TEST_F(FramedSourceTest, ASourceDestroyedWithADeliveryPendingLeavesNothingBehind) {
  source_->DeliverUnit(MakeUnit("abc"));
  reader_.Request(16);
  source_.reset();
  Perform();
  EXPECT_TRUE(reader_.deliveries.empty());
}

}  // namespace
