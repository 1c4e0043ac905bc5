// Counts what the calling thread allocates through operator new while a counter is alive. The test program's
// operator new is replaced for this (allocation_counter.cc), so only the programs that count allocations
// build it in (tests/CMakeLists.txt); outside a counter it allocates as usual.
#ifndef CORVANE_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define CORVANE_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstddef>

namespace corvane::test {

class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations so far.
  std::size_t count() const;
  // Stops counting; count() keeps its value.
  void Stop();

 private:
  std::size_t start_;
  bool stopped_ = false;
  std::size_t stopped_count_ = 0;
};

}  // namespace corvane::test

#endif  // CORVANE_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
