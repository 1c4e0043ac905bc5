#include "platform/select/select_sets.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace corvane {
namespace {

constexpr int kBitsPerWord = static_cast<int>(sizeof(fd_mask) * CHAR_BIT);
// A process may raise its descriptor limit far beyond what a camera host needs; the sets stop here.
constexpr rlim_t kMostDescriptors = 1 << 20;

int ComputeCapacity() {
  rlimit limit{};
  rlim_t most = FD_SETSIZE;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    rlim_t hard = limit.rlim_max == RLIM_INFINITY ? kMostDescriptors : limit.rlim_max;
    most = std::clamp<rlim_t>(std::max(hard, limit.rlim_cur), FD_SETSIZE, kMostDescriptors);
  }
  return static_cast<int>((most + kBitsPerWord - 1) / kBitsPerWord * kBitsPerWord);
}

fd_mask* Words(fd_set* set) { return reinterpret_cast<fd_mask*>(set); }
const fd_mask* Words(const fd_set* set) { return reinterpret_cast<const fd_mask*>(set); }

fd_mask Bit(int fd) { return static_cast<fd_mask>(1UL << (fd % kBitsPerWord)); }

}  // namespace

int SelectSetCapacity() {
  static const int capacity = ComputeCapacity();
  return capacity;
}

bool FdAdd(int fd, fd_set* set) {
  if (fd < 0 || fd >= SelectSetCapacity()) return false;
  Words(set)[fd / kBitsPerWord] |= Bit(fd);
  return true;
}

bool FdIsSet(int fd, const fd_set* set) {
  if (fd < 0 || fd >= SelectSetCapacity()) return false;
  return (Words(set)[fd / kBitsPerWord] & Bit(fd)) != 0;
}

void FdRemove(int fd, fd_set* set) {
  if (fd < 0 || fd >= SelectSetCapacity()) return;
  Words(set)[fd / kBitsPerWord] &= ~Bit(fd);
}

SelectSets::SelectSets()
    : words_(new fd_mask[3 * static_cast<std::size_t>(SelectSetCapacity() / kBitsPerWord)]()),
      words_per_set_(SelectSetCapacity() / kBitsPerWord) {}

fd_set* SelectSets::Set(int which) {
  return reinterpret_cast<fd_set*>(words_.get() + static_cast<std::ptrdiff_t>(which) * words_per_set_);
}

void SelectSets::Clear(int highest_fd) {
  if (highest_fd < 0) return;
  const int words = std::min(highest_fd / kBitsPerWord + 1, words_per_set_);
  for (int which = 0; which < 3; ++which)
    std::memset(words_.get() + static_cast<std::ptrdiff_t>(which) * words_per_set_, 0,
                static_cast<std::size_t>(words) * sizeof(fd_mask));
}

}  // namespace corvane
