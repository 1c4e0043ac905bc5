/*
 * Checks descriptor sets that reach beyond the fixed size of fd_set: a real select call on a high
 * descriptor, the refusal of numbers out of range, and clearing. The first test needs a raised
 * descriptor limit and is skipped where the system does not grant it.
 */
#include "platform/select/select_sets.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Moves a descriptor above FD_SETSIZE, where a plain fd_set has no room.
int HighDescriptor(int fd, int at_least) {
  // F_DUPFD picks the lowest free number from at_least up. On failure it gives -1, which the
  // caller's ASSERT_GE catches.
  int high = fcntl(fd, F_DUPFD, at_least);
  close(fd);
  return high;
}

TEST(SelectSets, SelectSeesADescriptorAbove1024) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Descriptor 2000 must fit under the soft limit, which an ordinary process may raise only as far
  // as the hard one.
  if (limit.rlim_cur < 2100) {
    limit.rlim_cur = std::min<rlim_t>(4096, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (corvane::SelectSetCapacity() < 2100) GTEST_SKIP() << "descriptor limit too low";
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int reader = HighDescriptor(pair[0], 2000);
  ASSERT_GE(reader, 2000);
  ASSERT_EQ(write(pair[1], "x", 1), 1);

  corvane::SelectSets sets;
  ASSERT_TRUE(corvane::FdAdd(reader, sets.read()));
  timeval timeout{1, 0};
  ASSERT_EQ(select(reader + 1, sets.read(), sets.write(), sets.except(), &timeout), 1);
  EXPECT_TRUE(corvane::FdIsSet(reader, sets.read()));

  sets.Clear(reader);
  EXPECT_FALSE(corvane::FdIsSet(reader, sets.read()));
  close(reader);
  close(pair[1]);
}

TEST(SelectSets, RefusesDescriptorsOutsideTheSets) {
  corvane::SelectSets sets;
  EXPECT_FALSE(corvane::FdAdd(-1, sets.read()));
  EXPECT_FALSE(corvane::FdAdd(corvane::SelectSetCapacity(), sets.read()));
  EXPECT_FALSE(corvane::FdIsSet(corvane::SelectSetCapacity(), sets.read()));
}

TEST(SelectSets, ClearEmptiesEverySetUpToTheHighestDescriptor) {
  corvane::SelectSets sets;
  // 63 and 64 lie on either side of a 64-bit word boundary, and 1500 lies past the 1024 of a plain
  // fd_set.
  for (int fd : {0, 63, 64, 1500}) {
    corvane::FdAdd(fd, sets.read());
    corvane::FdAdd(fd, sets.write());
    corvane::FdAdd(fd, sets.except());
  }
  corvane::FdRemove(63, sets.read());
  EXPECT_FALSE(corvane::FdIsSet(63, sets.read()));
  EXPECT_TRUE(corvane::FdIsSet(63, sets.write()));
  sets.Clear(1500);
  for (int fd : {0, 63, 64, 1500}) {
    EXPECT_FALSE(corvane::FdIsSet(fd, sets.read()));
    EXPECT_FALSE(corvane::FdIsSet(fd, sets.write()));
    EXPECT_FALSE(corvane::FdIsSet(fd, sets.except()));
  }
}

}  // namespace
