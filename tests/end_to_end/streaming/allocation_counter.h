// Counts the heap allocations that one thread makes, so that a test can show that the plug-in's processing
// loop allocates nothing while it hands frames to the host.
//
// This program defines malloc and its companions itself (allocation_counter.cc), so every allocation of the
// process passes through the counter, the plug-in's (which the host loaded with dlopen) included. Only the
// watched thread is counted, and not while it runs the test's own host code (a HostWork scope): what the
// host does with a record is the host's business. Under a sanitizer the sanitizer owns the allocator, and
// nothing is counted (Available() is false).
#ifndef CORVANE_TESTS_END_TO_END_STREAMING_ALLOCATION_COUNTER_H_
#define CORVANE_TESTS_END_TO_END_STREAMING_ALLOCATION_COUNTER_H_

#include <pthread.h>

#include <cstdint>

namespace corvane::test::streaming {

class AllocationCounter {
 public:
  // Whether allocations are counted in this build.
  static bool Available();

  // Counts the calling thread's allocations from now on, outside HostWork scopes; replaces any earlier
  // watch. Safe to call from any thread, with no allocation.
  static void WatchThisThread();
  static void Stop();
  // Allocations counted since the last WatchThisThread.
  static std::uint64_t Count();
};

// Counts one allocation when the watched thread makes it outside host work; called by the allocator.
void NoteAllocation();

// While one exists, the thread's allocations are the host's, not counted.
class HostWork {
 public:
  HostWork();
  ~HostWork();
  HostWork(const HostWork&) = delete;
  HostWork& operator=(const HostWork&) = delete;

 private:
  bool previous_;
};

}  // namespace corvane::test::streaming

#endif  // CORVANE_TESTS_END_TO_END_STREAMING_ALLOCATION_COUNTER_H_
