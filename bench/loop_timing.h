// The length of the plug-in's processing-loop passes, timed from outside the library.
//
// The loop waits once a pass: in select for its sockets, or, while it has no socket, in an idle sleep
// (nanosleep). Everything else of the pass (the host's messages, the sockets that are ready, due jobs, device
// ticks, the next pass's descriptor sets) lies between the end of one wait and the start of the next. The
// benchmark defines `select` and `nanosleep` itself (the executable exports them, and the library's calls
// bind to the executable's definitions before libc's), times that gap and calls on to the next definition.
//
// Every thread's waits are timed but those of the threads that say they are not the loop (the benchmark's
// own: they sleep while they measure); in the plug-in runs the only other thread is the host's Read thread.
//
// A pass timed here runs from the end of one wait to the start of the next: the time the loop's sockets go
// unwatched. The plug-in's own report (a log line each minute) starts its passes where it takes the host's
// messages, in the middle of one of these, so each of its passes is covered by two of these and may be up to
// their sum. The counts may be read and reset from any thread; a pass that ends while another thread resets
// may be counted in either period.
#ifndef CORVANE_BENCH_LOOP_TIMING_H_
#define CORVANE_BENCH_LOOP_TIMING_H_

#include <cstdint>

namespace corvane::bench {

struct PassTimes {
  std::uint64_t passes = 0;
  std::uint64_t slow_passes = 0;  // longer than kSlowPassNs
  std::int64_t longest_ns = 0;
  std::int64_t busy_ns = 0;  // all passes together
};

// Both periods as one.
PassTimes Merge(const PassTimes& a, const PassTimes& b);

// The limit a pass should keep to.
inline constexpr std::int64_t kSlowPassNs = 32'000'000;

// This thread's waits are passed on, not timed.
void IgnoreThisThread();

// The passes since the last reset (or the start).
PassTimes ReadPassTimes();
void ResetPassTimes();

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_LOOP_TIMING_H_
