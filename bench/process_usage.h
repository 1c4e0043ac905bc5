// What a process costs: the CPU time it has used and the memory it holds, read from getrusage and /proc.
//
// CPU time is user plus system time, of every thread. Resident memory is what the process has in RAM now;
// the proportional set size shares each page among the processes that map it, so that the libraries that
// many processes map are not counted many times.
#ifndef CORVANE_BENCH_PROCESS_USAGE_H_
#define CORVANE_BENCH_PROCESS_USAGE_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace corvane::bench {

struct ProcessUsage {
  double cpu_seconds = 0;
  std::uint64_t resident_bytes = 0;
};

// This process: getrusage and /proc/self/statm.
ProcessUsage OwnUsage();
// Another process: /proc/PID/stat and /proc/PID/statm; none when it is gone.
std::optional<ProcessUsage> UsageOf(pid_t pid);
// Its proportional set size, from /proc/PID/smaps_rollup; none when it cannot be read.
std::optional<std::uint64_t> ProportionalBytesOf(pid_t pid);

}  // namespace corvane::bench

#endif  // CORVANE_BENCH_PROCESS_USAGE_H_
