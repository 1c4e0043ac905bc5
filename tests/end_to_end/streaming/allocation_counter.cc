/*
 * Puts a counter in front of the C library's allocator: each public allocation function defined
 * here calls NoteAllocation and then forwards to the library's internal function. NoteAllocation
 * adds one only while a watch is on, the caller is the watched thread and no HostWork scope is
 * open on it. The count is of calls, not bytes, and frees are not seen. Sanitizer builds compile
 * the replacements out.
 */
#include "end_to_end/streaming/allocation_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_SANITIZED_ALLOCATOR 1
#endif
#endif

namespace corvane::test::streaming {
namespace {

// Plain data only: malloc runs before and after every constructor and destructor of the program.
std::atomic<bool> watching{false};
std::atomic<pthread_t> watched{};
std::atomic<std::uint64_t> counted{0};
thread_local bool in_host_work = false;

}  // namespace

void NoteAllocation() {
  if (!watching.load(std::memory_order_relaxed) || in_host_work) return;
  if (pthread_equal(pthread_self(), watched.load(std::memory_order_relaxed)) == 0) return;
  counted.fetch_add(1, std::memory_order_relaxed);
}

bool AllocationCounter::Available() {
#ifdef CORVANE_SANITIZED_ALLOCATOR
  return false;
#else
  return true;
#endif
}

// The flag goes off before the thread and total change and on again only after both, so a call
// that finds it off in between adds nothing.
void AllocationCounter::WatchThisThread() {
  watching.store(false);
  watched.store(pthread_self());
  counted.store(0);
  watching.store(true);
}

void AllocationCounter::Stop() { watching.store(false); }

// The total outlives Stop; only the next WatchThisThread clears it.
std::uint64_t AllocationCounter::Count() { return counted.load(); }

// Keeping the earlier value lets scopes nest: when an inner one ends, the outer one still holds.
HostWork::HostWork() : previous_(in_host_work) { in_host_work = true; }

HostWork::~HostWork() { in_host_work = previous_; }

}  // namespace corvane::test::streaming

#ifndef CORVANE_SANITIZED_ALLOCATOR
// The C library's own allocator under its internal names; the definitions below interpose the public ones
// for the whole process, and memory they hand out is freed by the library's free as usual.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
  corvane::test::streaming::NoteAllocation();
  return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
  corvane::test::streaming::NoteAllocation();
  return __libc_calloc(count, size);
}

// Counts once per call, even when the block shrinks or stays in place.
void* realloc(void* pointer, std::size_t size) {
  corvane::test::streaming::NoteAllocation();
  return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size) {
  corvane::test::streaming::NoteAllocation();
  return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  corvane::test::streaming::NoteAllocation();
  return __libc_memalign(alignment, size);
}

int posix_memalign(void** pointer, std::size_t alignment, std::size_t size) {
  // A power of two shares no bit with its predecessor: 16 & 15 is 0, but 24 & 23 is 16, so 24 is
  // refused, uncounted.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  corvane::test::streaming::NoteAllocation();
  void* memory = __libc_memalign(alignment, size);
  // The caller's pointer stays untouched on failure, though the attempt was counted.
  if (memory == nullptr) return ENOMEM;
  *pointer = memory;
  return 0;
}
}  // extern "C"
#endif
