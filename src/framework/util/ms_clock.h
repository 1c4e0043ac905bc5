// A 32-bit millisecond reading of the monotonic clock, for time-outs that are compared, never shown.
//
// The value wraps after 2^32 ms (about 49.7 days). Every difference is taken in unsigned 32-bit arithmetic,
// so an elapsed test stays right across one wrap. Thread-safe; a test drives it with clock::ManualClock.
#ifndef CORVANE_FRAMEWORK_UTIL_MS_CLOCK_H_
#define CORVANE_FRAMEWORK_UTIL_MS_CLOCK_H_

#include <cstdint>

// Milliseconds of the monotonic clock, cut to 32 bits.
std::uint32_t NowMs();

// True once at least `limit` ms have passed since `start` (a NowMs value). A start of 0 counts from clock value 0.
bool HasElapsed(std::uint32_t start, std::uint32_t limit);

// Returns the milliseconds since `t` and moves `t` to now.
std::int32_t ElapsedAndReset(std::uint32_t& t);

#endif  // CORVANE_FRAMEWORK_UTIL_MS_CLOCK_H_
