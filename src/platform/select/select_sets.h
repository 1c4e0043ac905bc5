// Descriptor sets for select() that hold any descriptor of the process.
//
// A plain fd_set has room for descriptors below FD_SETSIZE (1024) only, and a host with hundreds of cameras
// has descriptors above that. Linux's select() takes sets of any length, so these sets are backed by storage
// sized to the process's descriptor limit and handed around as ordinary fd_set pointers. Every set bit is
// written and read through the functions below, never through FD_SET or FD_ISSET. Clearing costs what the
// highest descriptor in use costs, not what the limit would.
#ifndef CORVANE_PLATFORM_SELECT_SELECT_SETS_H_
#define CORVANE_PLATFORM_SELECT_SELECT_SETS_H_

#include <sys/select.h>

#include <memory>

namespace corvane {

// The number of descriptors that a set made by SelectSets can hold.
int SelectSetCapacity();

// Adds fd to the set. A descriptor outside 0..capacity-1 is not added, and false is returned.
bool FdAdd(int fd, fd_set* set);
// Whether fd is in the set; false for a descriptor outside the capacity.
bool FdIsSet(int fd, const fd_set* set);
void FdRemove(int fd, fd_set* set);

// The read, write and exception sets of one select loop. Owns their storage.
class SelectSets {
 public:
  SelectSets();
  SelectSets(const SelectSets&) = delete;
  SelectSets& operator=(const SelectSets&) = delete;

  fd_set* read() { return Set(0); }
  fd_set* write() { return Set(1); }
  fd_set* except() { return Set(2); }

  // Empties the three sets, given the highest descriptor that may be in any of them (-1 for none).
  void Clear(int highest_fd);

 private:
  fd_set* Set(int which);

  std::unique_ptr<fd_mask[]> words_;
  int words_per_set_;
};

}  // namespace corvane

#endif  // CORVANE_PLATFORM_SELECT_SELECT_SETS_H_
