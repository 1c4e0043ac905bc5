/*
 * Reads the CPU time and memory of processes from getrusage and /proc. The functions that take a
 * pid return nothing when a file cannot be read or understood, so that a caller adding up several
 * processes can pass over one that has gone.
 */
#include "bench/process_usage.h"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::bench {
namespace {

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

std::optional<std::uint64_t> ResidentBytes(const std::string& statm) {
  std::ifstream file(statm);
  std::uint64_t size = 0;
  std::uint64_t resident = 0;
  if (!(file >> size >> resident)) return std::nullopt;
  // statm counts in pages: with pages of 4096 bytes, 2560 of them are 10485760 bytes.
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

ProcessUsage OwnUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {Seconds(usage.ru_utime) + Seconds(usage.ru_stime), ResidentBytes("/proc/self/statm").value_or(0)};
}

std::optional<ProcessUsage> UsageOf(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid);
  std::ifstream file(folder + "/stat");
  std::string stat;
  if (!std::getline(file, stat)) return std::nullopt;
  // The command name, field 2, is in parentheses and may hold blanks: the fields are counted after its end.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  unsigned long long user_ticks = 0;
  unsigned long long system_ticks = 0;
  // The text after the parenthesis begins with field 3, so the count starts there; user time is
  // field 14 and system time field 15. A line that ends too soon leaves the stream failed, which
  // is checked below.
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user_ticks = std::stoull(field);
    if (number == 15) system_ticks = std::stoull(field);
  }
  const auto resident = ResidentBytes(folder + "/statm");
  if (!fields || !resident) return std::nullopt;
  const auto ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  // With 100 ticks a second, 250 user and 50 system ticks give 3 seconds.
  return ProcessUsage{static_cast<double>(user_ticks + system_ticks) / ticks, *resident};
}

std::optional<std::uint64_t> ProportionalBytesOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(file, line);) {
    // The colon in the prefix keeps out longer names such as "Pss_Anon:". The value is in kB of
    // 1024 bytes, so "Pss: 2048 kB" gives 2097152.
    if (line.rfind("Pss:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    std::uint64_t kib = 0;
    if (fields >> kib) return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace corvane::bench
