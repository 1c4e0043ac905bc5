/*
 * Posts numbered messages to a queue and checks that each number comes out through processmsgs, in
 * order where one thread posts. The handler copies param into seen; processmsgs is called from the
 * test's own thread alone, so seen needs no lock.
 */
#include "platform/ptypes/msgqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class CountingQueue : public pt::msgqueue {
 public:
  using pt::msgqueue::msgqueue;
  std::vector<int> seen;

 protected:
  void msghandler(pt::message& msg) override { seen.push_back(static_cast<int>(msg.param)); }
};

TEST(MsgQueue, HandlesMessagesInPostingOrder) {
  CountingQueue queue(10);
  for (int i = 0; i < 5; ++i) queue.post(1, i);
  EXPECT_EQ(queue.get_count(), 5u);
  queue.processmsgs();
  EXPECT_EQ(queue.seen, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.get_count(), 0u);
}

TEST(MsgQueue, PostIntoFullQueueWaitsForTheConsumer) {
  CountingQueue queue(2);
  queue.post(1, 0);
  queue.post(1, 1);
  std::atomic<bool> posted{false};
  std::thread producer([&] {
    queue.post(1, 2);
    posted = true;
  });
  // The producer cannot finish until a message has been taken out.
  while (queue.get_count() < 2) std::this_thread::yield();
  EXPECT_FALSE(posted.load());
  while (!posted.load()) queue.processmsgs();
  producer.join();
  // posted only says that post has returned; its message may still be queued, and this last pass
  // takes it out.
  queue.processmsgs();
  EXPECT_EQ(queue.seen, (std::vector<int>{0, 1, 2}));
}

TEST(MsgQueue, ManyProducersLoseNothing) {
  CountingQueue queue(16);
  constexpr int kThreads = 4, kEach = 500;
  constexpr std::size_t kPosts = std::size_t{kThreads} * kEach;
  std::vector<std::thread> producers;
  producers.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t)
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) queue.post(1, t * kEach + i);
    });
  std::size_t handled = 0;
  // Draining has to come before the joins: 2000 posts go through room for 16, so producers joined
  // first would wait for space that nobody makes.
  while (handled < kPosts) {
    queue.processmsgs();
    handled = queue.seen.size();
  }
  for (auto& p : producers) p.join();
  std::vector<bool> found(kPosts);
  for (int v : queue.seen) found[v] = true;
  for (bool f : found) EXPECT_TRUE(f);
}

}  // namespace
