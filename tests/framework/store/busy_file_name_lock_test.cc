/*
 * Checks that a lock on a file name has one holder at a time and that different names, or the same
 * name taken through the Xml2 call, do not block each other. A lock is held until its object goes
 * out of scope, so the blocks in these tests decide when a name is released.
 */
#include "framework/store/busy_file_name_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

TEST(BusyFileNameLockTest, OneHolderOfANameAtATime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileName("shared.xml");
        const int now = ++inside;
        // Raises the maximum without a mutex: a failed exchange reloads seen, and the loop ends
        // once now is stored or is no longer larger.
        for (int seen = most_inside.load(); now > seen && !most_inside.compare_exchange_weak(seen, now);) {
        }
        // Gives other threads a chance to run while the name is held, so an overlap would show.
        std::this_thread::yield();
        --inside;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(most_inside.load(), 1);
}

TEST(BusyFileNameLockTest, TheSecondHolderOfANameWaitsForTheFirst) {
  std::atomic<bool> first_released{false};
  std::promise<void> trying;
  // Declared outside the block: a future from std::async waits in its destructor, and inside it
  // would wait while first still held the name.
  std::future<bool> second;
  {
    const BusyFileNameLock first = BusyFileNameLock::AcquireBusyFileName("turns.xml");
    second = std::async(std::launch::async, [&] {
      trying.set_value();
      const BusyFileNameLock lock = BusyFileNameLock::AcquireBusyFileName("turns.xml");
      return first_released.load();
    });
    trying.get_future().wait();
    // Give the second holder every chance to get in early.
    for (int i = 0; i < 10000; ++i) std::this_thread::yield();
    // Set before first is destroyed at the closing brace, so a holder that waited must read true.
    first_released = true;
  }
  // Whenever the second holder got in, the first was already gone.
  EXPECT_TRUE(second.get());
}

TEST(BusyFileNameLockTest, OtherNamesAndTheOtherLibraryDoNotWait) {
  const BusyFileNameLock held = BusyFileNameLock::AcquireBusyFileName("held.xml");
  auto other = std::async(std::launch::async, [] {
    const BusyFileNameLock other_name = BusyFileNameLock::AcquireBusyFileName("other.xml");
    const BusyFileNameLock other_side = BusyFileNameLock::AcquireBusyFileNameXml2("held.xml");
    return other_name.file_name() + " " + other_side.file_name();
  });
  // A wrong answer would hang here; the limit only turns that into a failure.
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), "other.xml held.xml");
}

}  // namespace
